/*
 * Runs AccessNotifier on a users file in a temporary folder and checks who may run locked
 * operations, what is audited and what outlives a restart. A typical test writes the users, starts
 * a notifier, asks for an operation through runAsTechnician() and then logs in through the event
 * loop. The fixture owns both clocks, the audit trail and the rows collected from it, so a test
 * moves time by changing a number and reads results from the notifier's state. Starting a second
 * notifier on the same folder plays a restart: only what was written to the folder comes along.
 */
#include "access/access_service.h"
#include "access/pin_hash.h"
#include "access/users_file.h"
#include "support/console_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kestrow::testing {
namespace {

// The two PINs must differ, because one test offers ann's PIN for cy and expects a refusal.
const QString kAnnPin = QStringLiteral("13579246");
const QString kCyPin = QStringLiteral("864200");

class AccessServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // m_rows keeps the subscription for the life of the fixture. It is declared after m_trail
        // and so is destroyed before it.
        m_rows = m_trail.rows.add([this](const AuditRow &row) { rows.push_back(row); });
    }

    void addUsers()
    {
        const auto ann = hashPin(kAnnPin);
        const auto cy = hashPin(kCyPin);
        ASSERT_TRUE(ann && cy);
        // writeUsersFile() returns an error text, empty on success. The order matters to the
        // tests: cy is second, so users[1] and pop_back() both mean cy.
        ASSERT_TRUE(writeUsersFile(usersFilePath(m_dir.path()),
                                   {{QStringLiteral("ann"), Role::Administrator, *ann, 1, {}},
                                    {QStringLiteral("cy"), Role::Technician, *cy, 1, {}}})
                        .isEmpty());
    }

    // A display started (or started again) on the folder, with clocks the test moves.
    std::unique_ptr<AccessNotifier> start(AccessLimits limits = {60, 3, 120})
    {
        // The default limits {60, 3, 120} appear in the tests as a logout after 60'000 ms idle, a
        // lockout at the third wrong PIN and 120'000 ms of lockout.
        AccessNotifier::Options options;
        options.folder = m_dir.path();
        options.limits = limits;
        // Both clocks read the fixture's members at each call, so a notifier must not outlive the
        // fixture. The tests move utcMs for lockouts and steadyMs for idle time, each without the
        // other.
        options.utcMs = [this] { return utcMs; };
        options.steadyMs = [this] { return steadyMs; };
        options.trail = &m_trail;
        auto access = std::make_unique<AccessNotifier>(std::move(options));
        access->onIdleLogout = [this] { ++idleNotes; };
        return access;
    }

    // A login as the screen makes it: the answer comes back on the event loop.
    static void login(AccessNotifier &access, const char *name, const QString &pin)
    {
        access.login(QString::fromLatin1(name), pin);
        // The PIN is checked after login() has returned, so the state means nothing until
        // verifying drops.
        ASSERT_TRUE(processEventsUntil([&] { return !access.state().verifying; }));
        bool flushed = false;
        // Callers read the files or destroy the notifier straight afterwards, so this also waits
        // until flush() has called back.
        access.flush([&] { flushed = true; });
        ASSERT_TRUE(processEventsUntil([&] { return flushed; }));
    }

    QStringList actions() const
    {
        QStringList list;
        for (const AuditRow &row : rows)
            list << row.action;
        return list;
    }

    ConsoleCapture console;
    QTemporaryDir m_dir;
    AuditTrail m_trail;
    Subscription m_rows;
    std::vector<AuditRow> rows;
    std::int64_t utcMs = 1'800'000'000'000;
    std::int64_t steadyMs = 1'000;
    int idleNotes = 0;
};

// With no users file there is nobody to log in as, so the access is open and the operation has
// already run when runAsTechnician() returns.
TEST_F(AccessServiceTest, WithoutTechniciansEverythingRunsAtOnceAsBefore)
{
    auto access = start();
    EXPECT_TRUE(access->state().open());
    int runs = 0;
    access->runAsTechnician([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(access->state().loginOpen);
}

TEST_F(AccessServiceTest, ALockedOperationWaitsForARightPinAndEveryAttemptIsAudited)
{
    addUsers();
    auto access = start();
    EXPECT_FALSE(access->state().open());
    EXPECT_EQ(access->state().names, (QStringList{"ann", "cy"}));
    int runs = 0;
    // The operation is held rather than dropped. The right PIN further down runs it without a
    // second request, which is why runs goes from 0 to 1 there.
    access->runAsTechnician([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(access->state().loginOpen);

    login(*access, "cy", kAnnPin); // another user's PIN is a wrong one
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(access->state().lastFailed);
    EXPECT_TRUE(access->state().user.isEmpty());
    login(*access, "cy", kCyPin);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(access->state().user, QStringLiteral("cy"));
    EXPECT_EQ(access->state().role, Role::Technician);
    EXPECT_FALSE(access->state().loginOpen);
    // The wrong PIN before had counted as one failure; a successful login sets the count back.
    EXPECT_EQ(access->state().lockout.failures, 0);

    // Logged in, the next locked operation runs at once; the changes it makes carry the name.
    access->runAsTechnician([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    // record() is given no user. The row takes name and role from whoever is logged in, here cy as
    // technician.
    access->record(QStringLiteral("calibration"), QStringLiteral("para1_0"), "1280", "1300");
    access->logout();
    access->runAsTechnician([&] { ++runs; });
    EXPECT_EQ(runs, 2);

    EXPECT_EQ(actions(), (QStringList{"login_failed", "login", "calibration", "logout"}));
    // A failed login has no logged-in user, so the name that was tried is looked for in target.
    EXPECT_EQ(rows[0].target, QStringLiteral("cy"));
    EXPECT_EQ(rows[2].user, QStringLiteral("cy"));
    EXPECT_EQ(rows[2].role, QStringLiteral("technician"));
    EXPECT_EQ(rows[2].utcMs, utcMs);
    // The last login is kept in the users file, and no PIN reaches the console or the file.
    const UsersContent stored = readUsersFile(usersFilePath(m_dir.path()));
    ASSERT_EQ(stored.users.size(), 2u);
    EXPECT_EQ(stored.users[1].lastLoginMs, utcMs);
    QFile file(usersFilePath(m_dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString &pin : {kAnnPin, kCyPin}) {
        EXPECT_FALSE(text.contains(pin));
        for (const QString &line : console.lines())
            EXPECT_FALSE(line.contains(pin)) << line.toStdString();
    }
}

TEST_F(AccessServiceTest, WrongPinsLockLoginsAndTheLockoutSurvivesARestart)
{
    addUsers();
    auto access = start();
    int runs = 0;
    access->runAsTechnician([&] { ++runs; });
    login(*access, "ann", "000000");
    login(*access, "cy", "000000"); // counted over all users
    EXPECT_EQ(access->state().lockout.failures, 2);
    EXPECT_EQ(access->lockoutLeftMs(), 0);
    // The third failure reaches the limit of 3 and gives two rows, login_failed and then lockout.
    login(*access, "ann", "000000");
    EXPECT_EQ(access->lockoutLeftMs(), 120'000);
    EXPECT_EQ(actions(), (QStringList{"login_failed", "login_failed", "login_failed", "lockout"}));

    utcMs += 20'000;
    login(*access, "ann", kAnnPin); // right, but refused like a wrong one
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(access->state().user.isEmpty());

    // A power cut: the display starts again on the same files.
    access.reset();
    auto again = start();
    // 20'000 of the 120'000 ms passed before the restart, so 100'000 are left.
    EXPECT_EQ(again->lockoutLeftMs(), 100'000);
    again->runAsTechnician([&] { ++runs; });
    login(*again, "ann", kAnnPin);
    EXPECT_EQ(runs, 0);

    utcMs += 100'000;
    EXPECT_EQ(again->lockoutLeftMs(), 0);
    // The operation held since before the refused login is still waiting, and this login runs it.
    login(*again, "ann", kAnnPin);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(again->state().user, QStringLiteral("ann"));
}

TEST_F(AccessServiceTest, ACountOfWrongPinsSurvivesARestartToo)
{
    addUsers();
    auto access = start();
    // An empty operation is enough to open the login.
    access->runAsTechnician([] {});
    login(*access, "ann", "000000");
    login(*access, "ann", "000000");
    access.reset();
    auto again = start();
    EXPECT_EQ(again->state().lockout.failures, 2);
    again->runAsTechnician([] {});
    // Two failures from before the restart plus this one make three, so the lockout starts here.
    login(*again, "ann", "000000");
    EXPECT_EQ(again->lockoutLeftMs(), 120'000);
}

TEST_F(AccessServiceTest, AnIdleDisplayLogsOutByItselfAndSaysSo)
{
    addUsers();
    auto access = start();
    access->runAsTechnician([] {});
    login(*access, "ann", kAnnPin);
    ASSERT_EQ(access->state().user, QStringLiteral("ann"));
    // 59'000 ms after the login is still under the limit of 60'000. Moving the clock does nothing
    // by itself; the logout happens inside checkIdle().
    steadyMs += 59'000;
    access->checkIdle();
    EXPECT_EQ(access->state().user, QStringLiteral("ann"));
    access->noteActivity(); // a touch starts the idle time again
    steadyMs += 59'000;
    access->checkIdle();
    EXPECT_EQ(access->state().user, QStringLiteral("ann"));
    EXPECT_EQ(idleNotes, 0);
    // 59'000 + 1'000 ms since the last activity is exactly the limit, and that already logs out.
    steadyMs += 1'000;
    access->checkIdle();
    EXPECT_TRUE(access->state().user.isEmpty());
    EXPECT_EQ(idleNotes, 1);
    EXPECT_EQ(actions().last(), QStringLiteral("idle_logout"));
    // The row must name the user who was logged out, although the state's user is empty by now.
    EXPECT_EQ(rows.back().user, QStringLiteral("ann"));
}

TEST_F(AccessServiceTest, AnUnreadableUsersFileLocksAndNeverOpens)
{
    QFile file(usersFilePath(m_dir.path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but the user has only a name. Unlike a missing file, which opens everything,
    // this must keep operations locked.
    file.write("{\"version\":1,\"users\":[{\"name\":\"ann\"}]}");
    file.close();
    auto access = start();
    EXPECT_FALSE(access->state().open());
    EXPECT_FALSE(access->state().usersError.isEmpty());
    EXPECT_TRUE(access->state().names.isEmpty());
    int runs = 0;
    access->runAsTechnician([&] { ++runs; });
    login(*access, "ann", kAnnPin);
    EXPECT_EQ(runs, 0);
    // The error is printed once, not again for the operation or the login that follow.
    EXPECT_TRUE(console.lines().filter(QStringLiteral("users file cannot be read")).size() == 1);
}

TEST_F(AccessServiceTest, AUserRemovedAtTheTerminalIsLoggedOut)
{
    addUsers();
    auto access = start();
    access->runAsTechnician([] {});
    login(*access, "cy", kCyPin);
    ASSERT_EQ(access->state().user, QStringLiteral("cy"));
    // The callback edits the list in place and returns an error text; an empty one lets the change
    // be written.
    ASSERT_TRUE(changeUsersFile(usersFilePath(m_dir.path()), [](std::vector<User> &users) {
                    users.pop_back();
                    return QString();
                }).isEmpty());
    access->reload();
    // reload() delivers the new list through the event loop, so the test waits for the shorter
    // list before it looks at the user.
    ASSERT_TRUE(processEventsUntil([&] { return access->state().names.size() == 1; }));
    EXPECT_TRUE(access->state().user.isEmpty());
}

} // namespace
} // namespace kestrow::testing
