/*
 * Takes a small register through the file on disk and back, to hold the format to a lossless round
 * trip and a damaged file to refusal. sample() supplies the data for both: the round trip compares
 * what was read with a fresh copy of it, and the damage cases turn it into text, change one piece
 * and write that text without writeWireFile. Each test works in its own temporary folder, which is
 * removed when the test ends.
 */
#include "wire/wire_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrow {
namespace {

// The damage table searches this register's text, so a value changed here can leave a case with
// nothing to find. The event times are midnights in UTC: 1735689600000 is 2025-01-01 and
// 1770076800000 is 2026-02-03.
WireRegister sample()
{
    WireRegister reg;
    Wire wire;
    wire.id = QStringLiteral("EM-2024");
    wire.kind = WireKind::EoCable;
    wire.nominalLoad = 12000;
    wire.testedLoad = 11000;
    wire.testDate = QDate(2026, 2, 3);
    wire.length = 8000;
    wire.reserve = 150;
    wire.factor = 2.0;
    wire.installed = QDate(2025, 1, 1);
    // A stretch is known only by its index, so the unused one in the middle must keep its place.
    wire.use = {{3, 1200.5}, {0, 0}, {1, 300}};
    reg.wires.push_back(wire);
    reg.events.push_back({wire.id, WireEventKind::Installed, 1735689600000, 0, {}});
    reg.events.push_back({wire.id, WireEventKind::Tested, 1770076800000, 11000, *wire.testDate});
    reg.inUse = wire.id;
    return reg;
}

void writeText(const QString &path, const QByteArray &text)
{
    // Going out of scope closes and flushes the file before the caller reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(WireFile, ARegisterComesBackAsItWasWrittenInANewFileOfMode0600)
{
    QTemporaryDir dir;
    const QString path = wireFilePath(dir.path());
    ASSERT_EQ(writeWireFile(path, sample()), QString());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const WireFileContent read = readWireFile(path);
    EXPECT_EQ(read.error, QString());
    EXPECT_EQ(read.reg, sample());
}

TEST(WireFile, NoFileIsAnEmptyRegister)
{
    QTemporaryDir dir;
    const WireFileContent read = readWireFile(wireFilePath(dir.path()));
    EXPECT_EQ(read.error, QString());
    EXPECT_TRUE(read.reg.wires.empty());
}

struct DamageCase {
    const char *what;
    std::string from;
    std::string to;
};

class WireFileDamage : public testing::TestWithParam<DamageCase> {};

// A file edited by hand or damaged is refused whole, with a reason, and never read in part.
TEST_P(WireFileDamage, IsRefusedWithAReason)
{
    QTemporaryDir dir;
    const QString path = wireFilePath(dir.path());
    std::string text = wireFileText(sample());
    const auto at = text.find(GetParam().from);
    // A pattern that no longer matches stops the test here, before an undamaged file is read.
    ASSERT_NE(at, std::string::npos) << GetParam().what;
    text.replace(at, GetParam().from.size(), GetParam().to);
    writeText(path, QByteArray::fromStdString(text));
    const WireFileContent read = readWireFile(path);
    EXPECT_FALSE(read.error.isEmpty()) << GetParam().what;
    EXPECT_TRUE(read.reg.wires.empty()) << GetParam().what;
}

// Each pattern is spelled as wireFileText writes it, spaces and decimals included, and only its
// first match is replaced. 2026-02-31 has the shape of a date but is no day of the calendar.
INSTANTIATE_TEST_SUITE_P(
    Table, WireFileDamage,
    testing::Values(
        DamageCase{"not JSON", "{", "["},
        DamageCase{"a factor not allowed", "\"fs\": 2.0", "\"fs\": 3.0"},
        DamageCase{"a load as text", "\"nbl\": 12000.0", "\"nbl\": \"12000\""},
        DamageCase{"an unknown kind", "eo-cable", "steel"},
        DamageCase{"a bad date", "2026-02-03", "2026-02-31"},
        DamageCase{"in use: an unknown wire", "\"in_use\": \"EM-2024\"", "\"in_use\": \"X\""},
        DamageCase{"an event of an unknown wire", "\"wire\": \"EM-2024\"", "\"wire\": \"Y\""},
        DamageCase{"a negative pass count", "3,", "-3,"}));

} // namespace
} // namespace kestrow
