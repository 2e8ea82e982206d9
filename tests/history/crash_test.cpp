// Kills a recording history at random moments: the database must always open, pass its
// integrity check and have lost at most the last second. KESTROW_CRASH_KILLS sets how many
// kills (scripts/history_crash_test runs 1,000).
#include "history/history_writer.h"
#include "history/sqlite_db.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>

namespace kestrow {
namespace {

constexpr int kDefaultKills = 200;
constexpr std::int64_t kMostLostMs = 1000;

// A variable that is unset, not a number, zero or negative falls back to the default, so the test
// never passes by making no kills at all.
int killsToMake()
{
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("KESTROW_CRASH_KILLS", &ok);
    return ok && kills > 0 ? kills : kDefaultKills;
}

// Wall clock time in milliseconds since 1970, the same scale as the stored frame times it is
// compared with.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(HistoryCrashTest, AfterEveryKillTheDatabaseOpensWholeAndLostAtMostTheLastSecond)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HistorySettings settings;
    settings.folder = dir.path();
    const std::string path = HistoryWriter::databasePath(settings);
    // The seed is random but part of each failure message, so the same sequence of delays can be
    // set up again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // The range reaches past the commit interval of 100 ms, so kills fall both before and after a
    // first commit is due.
    std::uniform_int_distribution<int> runMs(0, 150);
    const int kills = killsToMake();
    std::int64_t worstLossMs = 0;
    // Each round uses the same folder, so a child starts on the database the previous kill left
    // behind. Damage that shows up only on the next start is caught too.
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k) + ", seed " + std::to_string(seed));
        QProcess child;
        // A commit interval of 100 ms: many commits are interrupted within the short runs.
        child.start(QStringLiteral(KESTROW_HISTORY_CHILD),
                    {QStringLiteral("record"), dir.path(), QStringLiteral("100")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10'000));
        const QByteArray first = child.readLine().trimmed();
        ASSERT_TRUE(first.startsWith("first ")) << first.toStdString();
        // Skips the six characters of "first " and keeps the time that follows.
        const std::int64_t firstMs = first.mid(6).toLongLong();
        QThread::msleep(static_cast<unsigned long>(runMs(random)));
        // Taken just before the kill, so the time needed to end the process is not counted as lost
        // data.
        const std::int64_t killedMs = nowMs();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // The process must be gone before its database is opened here.
        ASSERT_TRUE(child.waitForFinished());

        sql::Db db(path, false);
        ASSERT_EQ(db.queryText("PRAGMA integrity_check"), "ok");
        // A kill before the schema was made leaves an empty database; the next start makes it.
        const bool hasFrames =
            db.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'frames'") == 1;
        const std::int64_t stored = hasFrames ? db.queryInt("SELECT max(t) FROM frames") : 0;
        // If nothing of this run was stored, the newest row comes from an earlier run or is
        // missing. Counting from the time this child reported keeps the pause between runs out of
        // the loss.
        const std::int64_t newest = std::max(stored, firstMs);
        const std::int64_t lost = killedMs - newest;
        worstLossMs = std::max(worstLossMs, lost);
        ASSERT_LE(lost, kMostLostMs);
    }
    // No start may have set a database aside as broken during the whole series.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*broken*")}).isEmpty());
    std::cout << kills << " kills, most lost " << worstLossMs << " ms" << std::endl;
}

// The child fills its storage and prints each change of state. The counts of one show that the
// stop and the return are each reported once, not for every failed write, and the last line that
// recording goes on.
TEST(HistoryFullDiskTest, AFullDiskStopsRecordingWithOneLineAndARetryResumes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    child.start(QStringLiteral(KESTROW_HISTORY_CHILD),
                {QStringLiteral("fill"), dir.path(), QStringLiteral("300")});
    ASSERT_TRUE(child.waitForFinished(30'000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(QStringLiteral("History: recording stopped")).size(), 1)
        << output.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("state stopped")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("History: recording resumed")).size(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("state recording"));

    HistorySettings settings;
    settings.folder = dir.path();
    sql::Db db(HistoryWriter::databasePath(settings), false);
    EXPECT_EQ(db.queryText("PRAGMA integrity_check"), "ok");
    // An intact but empty database would pass the integrity check, so some frames must be there as
    // well.
    EXPECT_GT(db.queryInt("SELECT count(*) FROM frames"), 0);
}

} // namespace
} // namespace kestrow
