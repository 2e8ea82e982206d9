/*
 * Checks the access rules as plain functions: which role may do what, how wrong PINs lead to a
 * lockout, when an idle login ends, which PINs and names are accepted and which user may be
 * removed. Times are passed in as millisecond numbers, so no test waits or reads a clock. Roles
 * and removals are tables run through parameterised tests, where a new rule is mostly a new row;
 * the lockout is a sequence in which each step builds on the state left by the one before.
 */
#include "access/access_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

// One role's view of the actions. anyUsers tells whether users exist yet, which changes what an
// operator may do.
struct RoleCase {
    Role role;
    bool anyUsers;
    std::vector<Action> allowed;
    std::vector<Action> refused;
};

// The lists are written out by hand, so a new Action is tested only once it is added to one of
// them or to the rows below.
const std::vector<Action> kOperatorActions{
    Action::Acknowledge, Action::Silence, Action::ChangeLook, Action::FlipPage,
    Action::ListCasts,   Action::Plot,    Action::Export};
const std::vector<Action> kTechnicianActions{Action::Calibration, Action::AlarmLimit, Action::Wire,
                                             Action::LookSchedule};

// Takes the first list by value, so the shared constants stay unchanged.
std::vector<Action> join(std::vector<Action> a, const std::vector<Action> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RolesAgainstActions : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RolesAgainstActions, AllowExactlyWhatTheRoleMayDo)
{
    const RoleCase &c = GetParam();
    // The action's number is printed on failure, since one case runs through many actions.
    for (Action action : c.allowed)
        EXPECT_TRUE(mayDo(c.role, action, c.anyUsers)) << static_cast<int>(action);
    for (Action action : c.refused)
        EXPECT_FALSE(mayDo(c.role, action, c.anyUsers)) << static_cast<int>(action);
}

// Each row splits the same twelve actions into allowed and refused, so a right granted too widely
// fails as surely as one that is missing.
INSTANTIATE_TEST_SUITE_P(
    Access, RolesAgainstActions,
    ::testing::Values(
        // The operator's actions never need a PIN, whoever exists.
        RoleCase{Role::Operator, true, kOperatorActions,
                 join(kTechnicianActions, {Action::ManageUsers})},
        // Until the first technician exists, everything is open as before.
        RoleCase{Role::Operator,
                 false,
                 join(join(kOperatorActions, kTechnicianActions), {Action::ManageUsers}),
                 {}},
        RoleCase{Role::Technician,
                 true,
                 join(kOperatorActions, kTechnicianActions),
                 {Action::ManageUsers}},
        RoleCase{Role::Administrator,
                 true,
                 join(join(kOperatorActions, kTechnicianActions), {Action::ManageUsers}),
                 {}}));

TEST(AccessLockout, CountsWrongPinsInARowAndLocksAtTheLimit)
{
    // Three wrong PINs in a row lock for 60 s. The first number is the idle time in seconds, which
    // plays no part here.
    const AccessLimits limits{120, 3, 60};
    LockoutState state;
    struct Step {
        bool right;
        std::int64_t atMs;
        int failures;
        std::int64_t leftMs;
    };
    // Each step gives the PIN's outcome, the time, and then the failures and the lockout left
    // after it. The lock set at 6000 ms ends at 66000 ms, so 36000 ms are left at 30000 ms. The
    // count is back at 0 as soon as the lock starts.
    const std::vector<Step> steps{
        {false, 1'000, 1, 0},       {false, 2'000, 2, 0},
        {true, 3'000, 0, 0}, // a right PIN starts the count again
        {false, 4'000, 1, 0},       {false, 5'000, 2, 0},
        {false, 6'000, 0, 60'000},  // the third in a row locks for 60 s
        {false, 30'000, 0, 36'000}, // during the lockout: refused, the lockout runs on unchanged
        {false, 66'000, 1, 0},      // over: counting starts again
    };
    for (const Step &step : steps) {
        // A right PIN counts only while no lockout runs, so the time left is asked of the state
        // before this step changes it.
        if (step.right && lockoutLeftMs(state, step.atMs, limits) == 0)
            state = afterSuccess(state);
        else
            state = afterFailure(state, step.atMs, limits);
        EXPECT_EQ(state.failures, step.failures) << "at " << step.atMs;
        EXPECT_EQ(lockoutLeftMs(state, step.atMs, limits), step.leftMs) << "at " << step.atMs;
    }
}

TEST(AccessLockout, AClockSetBackNeverLengthensALockoutAndTheCountdownRoundsUp)
{
    const AccessLimits limits{120, 5, 300};
    // No failures counted, and a lockout that ends at 1000000 ms.
    const LockoutState state{0, 1'000'000};
    // With the clock an hour back, the plain difference would be 3600000 ms; the answer is held to
    // the 300 s a lockout may last.
    EXPECT_EQ(lockoutLeftMs(state, 1'000'000 - 3'600'000, limits), 300'000);
    EXPECT_EQ(lockoutLeftMs(state, 1'000'001, limits), 0);
    EXPECT_EQ(lockoutClock(300'000), QStringLiteral("5:00"));
    // 299001 ms is just over 299 s and shows as the full 300 s, and a last millisecond still shows
    // 0:01, so the countdown does not read zero while the lock holds.
    EXPECT_EQ(lockoutClock(299'001), QStringLiteral("5:00"));
    EXPECT_EQ(lockoutClock(65'000), QStringLiteral("1:05"));
    EXPECT_EQ(lockoutClock(1), QStringLiteral("0:01"));
}

TEST(AccessIdle, LogsOutOnceTheIdleTimeHasPassed)
{
    const AccessLimits limits{30, 5, 300};
    // The limit is inclusive: 30 s after 1000 ms is 31000 ms, and one millisecond earlier the
    // login still stands.
    EXPECT_FALSE(idleExpired(1'000, 30'999, limits));
    EXPECT_TRUE(idleExpired(1'000, 31'000, limits));
}

TEST(AccessInput, PinsAndNamesAreChecked)
{
    // The shortest and the longest PIN accepted, 6 and 12 digits; the refused ones include 5 and
    // 13.
    for (const char *good : {"123456", "000000000000"})
        EXPECT_TRUE(pinProblem(QString::fromLatin1(good)).isEmpty()) << good;
    // The last entry is made of full-width digits, which Unicode also classes as digits, so a
    // check by QChar::isDigit alone would let them through. It needs fromUtf8 to arrive intact.
    for (const char *bad : {"", "12345", "1234567890123", "12345a", " 123456", "１２３４５６"})
        EXPECT_FALSE(pinProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char *good : {"ann", "李工", "o'neil", "tech-2"})
        EXPECT_TRUE(nameProblem(QString::fromUtf8(good)).isEmpty()) << good;
    // Spaces at either end, a comma, a double quote, a backslash and a line break are refused, and
    // so is the last name, for its 33 letters.
    for (const char *bad :
         {"", " ann", "ann ", "a,b", "a\"b", "a\\b", "a\nb", "abcdefghijklmnopqrstuvwxyzabcdefg"})
        EXPECT_FALSE(nameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
}

// The users before the removal, the name to remove, and whether that is allowed.
struct RemovalCase {
    std::vector<UserRole> users;
    const char *name;
    bool allowed;
};

class WhoMayBeRemoved : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(WhoMayBeRemoved, OnlyWhileAnotherAdministratorRemainsOrAsTheLastUser)
{
    const RemovalCase &c = GetParam();
    // Only whether a problem is reported is compared, not its wording.
    EXPECT_EQ(removalProblem(c.users, QString::fromLatin1(c.name)).isEmpty(), c.allowed);
}

const UserRole kAnnAdmin{QStringLiteral("ann"), Role::Administrator};
const UserRole kBobAdmin{QStringLiteral("bob"), Role::Administrator};
const UserRole kCyTech{QStringLiteral("cy"), Role::Technician};
const UserRole kDiTech{QStringLiteral("di"), Role::Technician};

// The two rows with ann and cy differ only in who goes: removing cy leaves an administrator,
// removing ann leaves a technician alone. Two technicians show that the rule asks for an
// administrator among those who stay, not merely that none is removed.
INSTANTIATE_TEST_SUITE_P(
    Access, WhoMayBeRemoved,
    ::testing::Values(RemovalCase{{kAnnAdmin}, "ann", true},            // the last user of all
                      RemovalCase{{kCyTech}, "cy", true},               // the last user of all
                      RemovalCase{{kAnnAdmin, kBobAdmin}, "ann", true}, // bob remains
                      RemovalCase{{kAnnAdmin, kCyTech}, "ann", false},  // no administrator left
                      RemovalCase{{kAnnAdmin, kCyTech}, "cy", true},    // ann remains
                      RemovalCase{{kCyTech, kDiTech}, "cy", false},     // no administrator at all
                      RemovalCase{{kAnnAdmin, kCyTech}, "nobody", false})); // no such user

} // namespace
} // namespace kestrow
