/*
 * Runs the users command inside the test process and checks its exit code, its text, the users
 * file and the audit rows it leaves. Each run gets a fresh context with a fixed time, a fixed Unix
 * user and a queue in place of the PIN prompt, so only the files in the temporary folder link one
 * command to the next. The audit rows are read back from the history database in that folder. The
 * last test needs no command and checks the CSV form of audit rows.
 */
#include "access/pin_hash.h"
#include "access/users_file.h"
#include "history/audit_log.h"
#include "users_cli.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace kestrow::cli {
namespace {

class UsersCliTest : public ::testing::Test {
protected:
    UsersOutcome run(const QStringList &arguments)
    {
        UsersContext context;
        context.folder = m_dir.path();
        // This name comes back in the audit rows as the user "cli:mate", which keeps changes made
        // at the terminal apart from those of a logged-in user.
        context.unixUser = QStringLiteral("mate");
        context.utcMs = [] { return std::int64_t{1'800'000'000'000}; };
        // Each request takes one PIN off the front of the queue, and an empty queue plays a failed
        // read. The flag is ignored, so a run with --pin-stdin and one without draw from the same
        // queue.
        context.readPin = [this](bool, QString &error) -> std::optional<QString> {
            if (pins.empty()) {
                error = QStringLiteral("no PIN");
                return std::nullopt;
            }
            QString pin = pins.front();
            pins.pop_front();
            return pin;
        };
        return runUsersCommand(arguments, context);
    }

    std::vector<AuditRow> auditRows()
    {
        sql::Db db(m_dir.filePath("history.sqlite3").toStdString(), true);
        // The range from 0 to INT64_MAX takes in every row with a time that is not negative.
        return history_query::audit(db, 0, INT64_MAX);
    }

    QTemporaryDir m_dir;
    std::deque<QString> pins;
};

TEST_F(UsersCliTest, BadInputGivesStatus2AReasonAndChangesNothing)
{
    pins = {"123456"};
    // One user must exist first: the duplicate name needs ann, and the comparison at the end needs
    // a file with content.
    ASSERT_EQ(run({"add", "ann", "--role", "administrator"}).code, 0);
    const QByteArray before = [&] {
        QFile file(usersFilePath(m_dir.path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The reason only has to occur somewhere in the error text, so the wording around it may
    // change.
    struct Case {
        QStringList arguments;
        std::deque<QString> pins;
        const char *reason;
    };
    // The PINs tell which check comes first. The case with --pin has an empty queue yet expects
    // "unknown option", so options are checked before a PIN is asked for. The two bad lengths, 5
    // and 14 digits, lie on either side of the range 6 to 12.
    const std::vector<Case> cases{
        {{}, {}, "no command"},
        {{"adduser", "bo"}, {}, "unknown command"},
        {{"add", "bo"}, {"123456"}, "add needs --role"},
        {{"add", "bo", "--role", "captain"}, {"123456"}, "is not technician or administrator"},
        {{"add", "bo", "--role"}, {}, "--role needs"},
        {{"add", "bo", "--role", "technician"}, {"12345"}, "6 to 12 digits"},
        {{"add", "bo", "--role", "technician"}, {"12345678901234"}, "6 to 12 digits"},
        {{"add", "bo", "--role", "technician"}, {}, "no PIN"},
        {{"add", "bo,b", "--role", "technician"}, {"123456"}, "a name is"},
        {{"add", "ann", "--role", "technician"}, {"123456"}, "exists already"},
        {{"add", "bo", "--role", "technician", "--pin", "123456"}, {}, "unknown option --pin"},
        {{"remove"}, {}, "takes one NAME"},
        {{"remove", "nobody"}, {}, "no user named nobody"},
        {{"pin", "nobody"}, {"654321"}, "no user named nobody"},
        {{"list", "ann"}, {}, "list takes no NAME"},
        {{"list", "--pin-stdin"}, {}, "--pin-stdin is for add and pin only"},
    };
    for (const Case &c : cases) {
        // Replacing the queue drops a PIN the case before may have left unread.
        pins = c.pins;
        const UsersOutcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.code, 2) << c.arguments.join(' ').toStdString();
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos)
            << c.arguments.join(' ').toStdString() << ": " << outcome.err;
    }
    QFile file(usersFilePath(m_dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must be the same byte for byte, not merely hold the same users.
    EXPECT_EQ(file.readAll(), before);
    // The single row is from adding ann at the start; refused commands leave none.
    EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(UsersCliTest, UsersAreAddedListedGivenNewPinsAndRemovedEachChangeAudited)
{
    // ann takes the first PIN and cy the second, in the order of the two add commands.
    pins = {"111111", "22222222"};
    ASSERT_EQ(run({"add", "ann", "--role", "administrator", "--pin-stdin"}).code, 0);
    ASSERT_EQ(run({"add", "cy", "--role", "technician"}).code, 0);
    const UsersOutcome list = run({"list"});
    ASSERT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("ann"), std::string::npos);
    EXPECT_NE(list.out.find("technician"), std::string::npos);
    EXPECT_NE(list.out.find("never"), std::string::npos);
    EXPECT_EQ(list.out.find("argon2"), std::string::npos); // never a hash
    EXPECT_EQ(list.out.find("111111"), std::string::npos);

    pins = {"333333"};
    ASSERT_EQ(run({"pin", "cy"}).code, 0);
    UsersContent content = readUsersFile(usersFilePath(m_dir.path()));
    ASSERT_EQ(content.users.size(), 2u);
    // Users stay in the order they were added, so index 1 is cy. Checking the old PIN as well
    // proves it was replaced.
    EXPECT_TRUE(verifyPin(content.users[1].pinHash, QStringLiteral("333333")));
    EXPECT_FALSE(verifyPin(content.users[1].pinHash, QStringLiteral("22222222")));

    // ann is the only administrator while cy remains; cy goes first, then ann as the last.
    EXPECT_EQ(run({"remove", "ann"}).code, 2);
    EXPECT_EQ(run({"remove", "cy"}).code, 0);
    EXPECT_EQ(run({"remove", "ann"}).code, 0);
    EXPECT_TRUE(readUsersFile(usersFilePath(m_dir.path())).users.empty());

    const auto rows = auditRows();
    QStringList actions;
    for (const AuditRow &row : rows) {
        actions << row.action + ':' + row.target;
        EXPECT_EQ(row.user, QStringLiteral("cli:mate"));
    }
    // Five changes give five rows. Neither the list command nor the refused removal of ann
    // appears.
    EXPECT_EQ(actions, (QStringList{"user_added:ann", "user_added:cy", "pin_changed:cy",
                                    "user_removed:cy", "user_removed:ann"}));
    // An added user's role stands in the new value, a removed user's in the old value.
    EXPECT_EQ(rows[1].newValue, QStringLiteral("technician"));
    EXPECT_EQ(rows[3].oldValue, QStringLiteral("technician"));
}

TEST(AuditCsv, HasItsHeaderUtcTimesAndQuotesWhatASpreadsheetWouldRun)
{
    // The name "=cmd" could run as a formula, so it gets a leading apostrophe and quotes. The
    // number -5 stays as it is although it starts with a minus sign. Empty old and new values
    // leave empty fields, so the second row ends in a comma.
    const std::string csv =
        auditCsv({{1'800'000'000'123, "cy", "technician", "calibration", "para1_0", "-5", "1280"},
                  {1'800'000'001'000, "=cmd", "technician", "login_failed", "=cmd", "", ""}});
    EXPECT_EQ(csv, "time_utc,user,role,action,target,old,new\n"
                   "2027-01-15T08:00:00.123Z,cy,technician,calibration,para1_0,-5,1280\n"
                   "2027-01-15T08:00:01.000Z,\"'=cmd\",technician,login_failed,\"'=cmd\",,\n");
}

} // namespace
} // namespace kestrow::cli
