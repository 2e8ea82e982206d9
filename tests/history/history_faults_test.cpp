// What the history does when its database, its folder or a watcher fails: the recording goes on
// where it can and says so where it cannot.
#include "history_fixture.h"

#include <QFile>

#include <cstdlib>

namespace kestrow::testing {
namespace {

using HistoryServiceTest = HistoryFixture;

TEST_F(HistoryServiceTest, AnUnusableDatabaseIsMovedAsideAndANewOneStarted)
{
    struct Damage {
        const char *name;
        std::function<void(const std::string &path)> apply;
    };
    const std::vector<Damage> damages{
        {"not a database",
         [](const std::string &path) {
             QFile file(QString::fromStdString(path));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // SQLite accepts a file only if it starts with its own header text, so 8192 bytes of
             // x are refused as not a database.
             file.write(QByteArray(8192, 'x'));
         }},
        {"written by a newer program",
         [](const std::string &path) {
             // The folder has just been emptied, so opening the path creates the file. What then
             // lies there is a valid SQLite database whose version number alone makes it unusable.
             sql::Db db(path, false);
             db.exec("PRAGMA user_version = 99");
         }},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each case needs an empty folder. The previous one leaves a fresh database and a
        // moved-aside file behind, which would make the count of one below come out as two.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        damage.apply(dbPath());
        QFile original(QString::fromStdString(dbPath()));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Read before the service starts, because starting it moves this file away. The bytes are
        // compared with the moved file at the end.
        const QByteArray before = original.readAll();
        original.close();
        m_console.clear();

        auto history = start();
        // One frame through the whole path shows that the replacement database is usable and began
        // empty.
        history->recordFrame(m_now, 1, 2, 3);
        flush(*history);
        EXPECT_FALSE(history->state().recordingStopped);
        EXPECT_EQ(storedFrames().size(), 1u);
        const auto aside =
            QDir(m_dir.path()).entryList({QStringLiteral("history.sqlite3.broken-*")});
        ASSERT_EQ(aside.size(), 1);
        // The fixture's clock stands at 08:00 UTC on 2027-01-15, so the date in the name comes
        // from the settings' clock and not from the machine's.
        EXPECT_TRUE(aside[0].startsWith(QStringLiteral("history.sqlite3.broken-20270115T")));
        QFile moved(m_dir.filePath(aside[0]));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), before); // kept as it was, nothing deleted
        ASSERT_EQ(m_console.lines().filter(QStringLiteral("moved aside")).size(), 1);
        history->dispose();
    }
}

TEST_F(HistoryServiceTest, AFolderThatCannotHoldTheDatabaseStopsRecordingAndNothingElse)
{
    HistorySettings s = settings();
    s.folder = m_dir.filePath(QStringLiteral("a-file"));
    // Opening for writing creates an empty file, and the temporary closes it again at the end of
    // the statement. No folder can be made at a path that a file holds.
    QFile(s.folder).open(QIODevice::WriteOnly); // a file where the folder should be
    s.retryIntervalMs = 0;                      // every commit retries
    auto history = start(s);
    // start() has already waited for a flush, so the failed opening is known by now and no further
    // waiting is needed.
    EXPECT_TRUE(history->state().recordingStopped);
    EXPECT_EQ(m_console.lines().filter(QStringLiteral("recording stopped")).size(), 1);

    // Frames still find casts and peaks for the dials; reads say what is wrong.
    history->recordFrame(m_now, 4, 50, 30);
    EXPECT_EQ(history->state().castNumber, 1);
    EXPECT_EQ(history->state().peakTension, 50);
    QString error;
    bool done = false;
    // The callback writes to locals by reference, so the test runs the event loop until the answer
    // is in before it looks at them.
    history->readCasts([&](std::vector<CastSummary>, QString e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(processEventsUntil([&done] { return done; }));
    EXPECT_FALSE(error.isEmpty());
    // With a retry interval of 0 each of these flushes tries the folder again and fails again. The
    // count below must still be one, since a lasting failure is reported once and not per attempt.
    flush(*history);
    flush(*history);
    EXPECT_EQ(m_console.lines().filter(QStringLiteral("recording stopped")).size(), 1);
    EXPECT_TRUE(history->state().recordingStopped);
}

TEST_F(HistoryServiceTest, AFailingWatcherOfThePeaksDoesNotStopTheRecording)
{
    auto history = start();
    // The exception must be caught inside the service. Its text is looked for on the console at
    // the end, which also proves that the listener was really called.
    history->addListener([](const HistoryState &) { throw std::runtime_error("peak mark"); });
    EXPECT_NO_THROW(history->recordFrame(m_now, 3, 4, 50));
    EXPECT_NO_THROW(history->recordFrame(m_now + 20, 5, 6, 60));
    // Tension rose from 4 to 6 in the second frame, so the peak still follows the frames after the
    // listener threw.
    EXPECT_EQ(history->state().peakTension, 6);
    flush(*history);
    EXPECT_EQ(storedFrames().size(), 2u);
    EXPECT_FALSE(m_console.lines().filter(QStringLiteral("peak mark")).isEmpty());
}

} // namespace
} // namespace kestrow::testing
