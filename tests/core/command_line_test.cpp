// The command line and the one IPv4 rule that every address of the configuration is read by.
#include "core/command_line.h"
#include "core/ipv4.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

namespace kestrow {
namespace {

// The address as text and its number with the first octet highest, or nullopt where the text must
// be refused.
struct AddressCase {
    const char *text;
    std::optional<quint32> expected;
};

class Addresses : public ::testing::TestWithParam<AddressCase> {};

// The one IPv4 rule: what one reader could take for another address is no address.
TEST_P(Addresses, ReadByTheOneRule)
{
    EXPECT_EQ(parseIpv4(QString::fromUtf8(GetParam().text)), GetParam().expected);
    // An accepted text must come back unchanged. That works because an address has just one
    // accepted spelling: leading zeros and short forms are refused.
    if (GetParam().expected) {
        EXPECT_EQ(ipv4Text(*GetParam().expected), QString::fromUtf8(GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Config, Addresses,
    ::testing::Values(AddressCase{"192.0.2.10", 0xC000020Au}, AddressCase{"0.0.0.0", 0u},
                      AddressCase{"255.255.255.255", 0xFFFFFFFFu},
                      AddressCase{"010.0.0.1", std::nullopt}, AddressCase{"10.1", std::nullopt},
                      AddressCase{"167772161", std::nullopt},
                      AddressCase{"0x0a.0.0.1", std::nullopt},
                      AddressCase{"256.0.0.1", std::nullopt},
                      AddressCase{"1.2.3.4.5", std::nullopt}, AddressCase{"1.2.3.", std::nullopt},
                      AddressCase{" 1.2.3.4", std::nullopt}, AddressCase{"1.2.3.4 ", std::nullopt},
                      AddressCase{"+1.2.3.4", std::nullopt},
                      AddressCase{"\xd9\xa1.2.3.4", std::nullopt}, // an Arabic-Indic one
                      AddressCase{"", std::nullopt}));

// The arguments come without the program's name, so an empty list is a plain start.
struct CommandCase {
    QStringList arguments;
    CommandLine::Action action;
};

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, PickTheAction)
{
    const CommandLine command = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(command.action, GetParam().action);
    // The error text and the Usage action go together: neither may appear without the other.
    EXPECT_EQ(command.error.isEmpty(), command.action != CommandLine::Action::Usage);
}

// Options must be spelled out in full, so "-h", "--conf" and a bare "config" are refused.
// "--follow" is not an action: with its value alone the program runs, and beside "--config" the
// configuration is shown.
INSTANTIATE_TEST_SUITE_P(
    Config, CommandLines,
    ::testing::Values(CommandCase{{}, CommandLine::Action::Run},
                      CommandCase{{"--version"}, CommandLine::Action::Version},
                      CommandCase{{"--help"}, CommandLine::Action::Help},
                      CommandCase{{"--config"}, CommandLine::Action::ShowConfig},
                      CommandCase{{"-h"}, CommandLine::Action::Usage},
                      CommandCase{{"--conf"}, CommandLine::Action::Usage},
                      CommandCase{{"config"}, CommandLine::Action::Usage},
                      CommandCase{{"--config", "--help"}, CommandLine::Action::Usage},
                      CommandCase{{"--follow", "aft"}, CommandLine::Action::Run},
                      CommandCase{{"--follow", "aft", "--config"}, CommandLine::Action::ShowConfig},
                      CommandCase{{"--follow"}, CommandLine::Action::Usage}));

// Arguments that must be refused, with the exact message expected.
struct RefusalCase {
    QStringList arguments;
    const char *error;
};

class CommandLineRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The refusal goes to the console above the usage, so it names what was typed.
TEST_P(CommandLineRefusals, NameWhatWasTyped)
{
    const CommandLine command = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(command.action, CommandLine::Action::Usage);
    EXPECT_EQ(command.error, QString::fromUtf8(GetParam().error));
    // A refused line hands over no values, not even from a good option before the fault, as with
    // "--follow aft" in front of "--colour=red".
    EXPECT_TRUE(command.values.empty());
}

// "--version=2" is named whole because no option is split at an equals sign. At most one action is
// allowed, and giving the same one twice is refused like two different ones.
INSTANTIATE_TEST_SUITE_P(
    Config, CommandLineRefusals,
    ::testing::Values(
        RefusalCase{{"-h"}, "unknown option: -h"},
        RefusalCase{{"--conf"}, "unknown option: --conf"},
        RefusalCase{{"--follow", "aft", "--colour=red"}, "unknown option: --colour=red"},
        RefusalCase{{"config"}, "unknown option: config"},
        RefusalCase{{"--version=2"}, "unknown option: --version=2"},
        RefusalCase{{"--follow"}, "--follow needs <winch id>"},
        RefusalCase{{"--version", "--config"}, "only one of --version, --help and --config"},
        RefusalCase{{"--help", "--help"}, "only one of --version, --help and --config"}));

// An option's value is the next argument, whatever it looks like.
TEST(CommandLines, FollowTakesTheNextArgumentAsItsWinch)
{
    // "--help" is used up as the value of "--follow", so it does not count as a second action
    // beside "--config".
    const CommandLine command = parseCommandLine({"--config", "--follow", "--help"});
    EXPECT_EQ(command.action, CommandLine::Action::ShowConfig);
    // Must stop the test on failure, since at() throws for a missing key.
    ASSERT_EQ(command.values.count(QStringLiteral("--follow")), 1u);
    EXPECT_EQ(command.values.at(QStringLiteral("--follow")), QStringLiteral("--help"));
}

} // namespace
} // namespace kestrow
