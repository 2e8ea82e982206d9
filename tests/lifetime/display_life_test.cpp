// The display's life as a process: a stop signal ends it in order with the table saved, and a
// second display of the same user refuses to start.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>

namespace kestrow {
namespace {

// Runs the display child as a real process with its data folder inside a temporary directory.
// Children started in one test share that folder, which makes them displays of the same user: they
// meet at the same lock file and the same stored table.
class DisplayLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void start(QProcess &child, const QStringList &arguments)
    {
        child.setProcessEnvironment(m_environment);
        // Standard error joins standard output, so m_output holds the console messages as well as
        // "ready".
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(KESTROW_DISPLAY_CHILD), arguments);
        ASSERT_TRUE(child.waitForStarted(5000));
    }
    // Returns once the child has loaded its table, by which time it has already been through the
    // lock. The text is gathered in m_output because "ready" may arrive in pieces. Clear m_output
    // before waiting for another child, or the earlier "ready" ends the wait at once.
    void waitForReady(QProcess &child)
    {
        while (!m_output.contains("ready\n")) {
            ASSERT_TRUE(child.waitForReadyRead(10000)) << m_output.toStdString();
            m_output += child.readAll();
        }
    }
    // Waits for the exit before the last read, so the result includes what the child printed while
    // stopping.
    QByteArray finish(QProcess &child)
    {
        EXPECT_TRUE(child.waitForFinished(10000));
        m_output += child.readAll();
        return m_output;
    }
    nlohmann::ordered_json storedTable() const
    {
        std::ifstream file(m_dir.filePath("kestrow/preferences.json").toStdString());
        // With exceptions off, a missing or broken file gives a discarded value. Its is_object()
        // is false, so the test fails on its own check instead of throwing.
        return nlohmann::ordered_json::parse(file, nullptr, false);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QByteArray m_output;
};

struct StopCase {
    const char *name;
    int number;
};

class StopSignalTest : public DisplayLifeTest, public ::testing::WithParamInterface<StopCase> {};

// The child sends itself the signal directly after the commit, in the same queued call, so no
// event loop turn lies between them in which a delayed save could run. The value must therefore be
// written on the way out.
TEST_P(StopSignalTest, ACommitFollowedAtOnceBySignalIsSavedAndTheExitIsClean)
{
    QProcess child;
    start(child, {QStringLiteral("commit"), QString::number(GetParam().number)});
    const QByteArray output = finish(child);
    // A signal left to its default action would end the process as a crash, not a normal exit.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(output.count(QByteArray("Stopping on ") + GetParam().name), 1)
        << output.toStdString();
    const auto table = storedTable();
    ASSERT_TRUE(table.is_object());
    // "commit" sets entry 1 of para1 to 42.5, stored under the key para1_1.
    EXPECT_EQ(table["para1_1"], 42.5);
}

// The name serves twice: as the test's suffix and as the text expected after "Stopping on".
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT},
                                           StopCase{"SIGHUP", SIGHUP}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(DisplayLifeTest, ASecondDisplayOfTheSameUserRefusesToStart)
{
    QProcess first;
    start(first, {QStringLiteral("wait")});
    // The second display may start only now; earlier, it could win the lock itself.
    waitForReady(first);

    QProcess second;
    second.setProcessEnvironment(m_environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KESTROW_DISPLAY_CHILD), {QStringLiteral("wait")});
    ASSERT_TRUE(second.waitForFinished(10000));
    const QByteArray refusal = second.readAll();
    EXPECT_NE(second.exitCode(), 0);
    // The whole output is compared, so the refused display must not print "ready" or anything
    // else, and must name the process that holds the lock.
    EXPECT_EQ(refusal,
              QStringLiteral("Another display is already running for this user (process %1); "
                             "this one stops\n")
                  .arg(first.processId())
                  .toUtf8());

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    finish(first);
    EXPECT_EQ(first.exitCode(), 0);

    // Once the first has stopped, a display starts again.
    QProcess third;
    m_output.clear();
    start(third, {QStringLiteral("wait")});
    waitForReady(third);
    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    finish(third);
    EXPECT_EQ(third.exitCode(), 0);
}

// A display that died without cleaning up (power cut, SIGKILL) must not lock the next one out.
TEST_F(DisplayLifeTest, ALockLeftByADeadDisplayIsTakenOver)
{
    QProcess killed;
    start(killed, {QStringLiteral("wait")});
    waitForReady(killed);
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    // SIGKILL cannot be handled, so no teardown runs in the child.
    ASSERT_TRUE(killed.waitForFinished(10000));
    // Confirms the premise: the dead display's lock file is still there for the next one to find.
    ASSERT_TRUE(QFile::exists(m_dir.filePath("kestrow/display.lock")));

    QProcess next;
    m_output.clear();
    start(next, {QStringLiteral("wait")});
    // A refused child exits before it prints "ready", so getting here shows that the stale file
    // did not stop it.
    waitForReady(next);
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    finish(next);
    EXPECT_EQ(next.exitCode(), 0);
}

} // namespace
} // namespace kestrow
