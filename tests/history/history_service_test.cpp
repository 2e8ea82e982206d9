// The history end to end on a real database: what is stored, what reads back, casts across a
// restart, the dials' peaks and the audit trails.
#include "history_fixture.h"

#include <QDateTime>
#include <QFile>

#include <cstdlib>

namespace kestrow::testing {
namespace {

using HistoryServiceTest = HistoryFixture;

TEST_F(HistoryServiceTest, RunsOfIdenticalFramesKeepTheirFirstAndLastFrameAndEveryChange)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    for (int i = 0; i < 10; ++i)
        history->recordFrame(t0 + i * 20, 1, 2, 3);
    flush(*history); // a commit inside the run: its end is written, then moved on
    for (int i = 10; i < 20; ++i)
        history->recordFrame(t0 + i * 20, 1, 2, 3);
    history->recordFrame(t0 + 400, 1, 2.5, 3);
    history->recordFrame(t0 + 420, 4, 2.5, 3);
    history->recordFrame(t0 + 440, 4, 2.5, 3);
    flush(*history);

    const std::vector<HistoryFrame> expected{{t0, 1, 2, 3},
                                             {t0 + 380, 1, 2, 3},
                                             {t0 + 400, 1, 2.5, 3},
                                             {t0 + 420, 4, 2.5, 3},
                                             {t0 + 440, 4, 2.5, 3}};
    EXPECT_EQ(storedFrames(), expected);
}

TEST_F(HistoryServiceTest, PerSecondAggregatesCountEveryFrameEvenWhenCompacted)
{
    auto history = start();
    const std::int64_t t0 = 1'800'000'000'000;
    for (int i = 0; i < 50; ++i)
        history->recordFrame(t0 + i * 20, 2, 10, 5);
    history->recordFrame(t0 + 1000, 4, 30, 7);
    history->recordFrame(t0 + 1500, 6, 20, 9);
    history->recordFrame(t0 + 2000, 6, 20, 9); // completes the second before
    flush(*history);

    sql::Db db(dbPath(), true);
    sql::Stmt rows(db, "SELECT s, n, speed_min, speed_mean, speed_max, tension_max, depth_last "
                       "FROM seconds ORDER BY s");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), t0 / 1000);
    EXPECT_EQ(rows.integer(1), 50);
    EXPECT_EQ(rows.real(3), 2);
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(1), 2);
    EXPECT_EQ(rows.real(2), 4);
    EXPECT_EQ(rows.real(3), 5);
    EXPECT_EQ(rows.real(4), 6);
    EXPECT_EQ(rows.real(5), 30);
    EXPECT_EQ(rows.real(6), 9);
    EXPECT_FALSE(rows.step()); // the second still being summed up waits until it is complete
}

TEST_F(HistoryServiceTest, IdleSecondsAreKeptAsTheirFirstAndLastAndEveryChange)
{
    auto history = start();
    const std::int64_t t0 = 1'800'000'000'000;
    const auto recordSecond = [&](int second, double tension) {
        for (int i = 0; i < 50; ++i)
            history->recordFrame(t0 + second * 1000 + i * 20, 0, tension, 3);
    };
    for (int s = 0; s < 6; ++s)
        recordSecond(s, 812);
    flush(*history); // inside the idle run: its end so far is written, then moved on
    for (int s = 6; s < 10; ++s)
        recordSecond(s, 812);
    recordSecond(10, 815);
    recordSecond(11, 815);
    history->dispose(); // writes the last second too

    sql::Db db(dbPath(), true);
    sql::Stmt rows(db, "SELECT s - ?, tension_max FROM seconds ORDER BY s");
    rows.bind(1, t0 / 1000);
    std::vector<std::pair<std::int64_t, double>> seconds;
    while (rows.step())
        seconds.emplace_back(rows.integer(0), rows.real(1));
    const std::vector<std::pair<std::int64_t, double>> expected{
        {0, 812}, {9, 812}, {10, 815}, {11, 815}};
    EXPECT_EQ(seconds, expected);
}

TEST_F(HistoryServiceTest, ACastRunningAtARestartIsTakenUpAndEndsWithFiguresFromBothRuns)
{
    const std::int64_t t0 = m_now;
    {
        auto history = start();
        history->recordFrame(t0, 0, 1, 0);
        history->recordFrame(t0 + 1000, 5, 40, 30);
        history->recordFrame(t0 + 2000, 5, 20, 80);
        EXPECT_EQ(history->state().castNumber, 1);
        EXPECT_EQ(history->state().castStartMs, t0 + 1000);
        history->dispose();
    }
    auto history = start();
    EXPECT_EQ(history->state().castNumber, 1);
    EXPECT_EQ(history->state().peakTension, 40); // the cast's peak so far, from the database
    history->recordFrame(t0 + 60'000, 7, 90, 50);
    history->recordFrame(t0 + 61'000, 9, 10, 5);
    history->recordFrame(t0 + 71'000, 0, 1, 4);
    EXPECT_EQ(history->state().castNumber, std::nullopt);
    flush(*history);

    const auto list = casts(*history);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].number, 1);
    EXPECT_EQ(list[0].startMs, t0 + 1000);
    EXPECT_EQ(list[0].endMs, t0 + 61'000);
    EXPECT_EQ(list[0].maxDepth, 80);
    EXPECT_EQ(list[0].maxTension, 90);
    EXPECT_EQ(list[0].maxTensionDepth, 50);
    EXPECT_EQ(list[0].maxPayoutSpeed, 5);
    EXPECT_EQ(list[0].maxHaulSpeed, 9);
}

// Regression: a bridge screen numbered the winch display's casts #3 and #4 as #1 and #2. A
// follower takes the winch display's numbers, for the running cast and the ones after it.
TEST_F(HistoryServiceTest, AFollowerNumbersItsCastsAsTheWinchDisplayDoes)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 1, 0);
    history->recordFrame(t0 + 1000, 5, 40, 30); // found here first, as this display's #1
    flush(*history);
    EXPECT_EQ(history->state().castNumber, 1);
    history->takeCastNumber(3, true); // the winch display's running cast
    EXPECT_EQ(history->state().castNumber, 3);
    history->recordFrame(t0 + 2000, 5, 20, 80);
    history->recordFrame(t0 + 3000, 0, 1, 0);
    history->recordFrame(t0 + 14'000, 0, 1, 0); // settled: #3 ends
    history->takeCastNumber(3, false);          // its end, as the winch display says it
    history->recordFrame(t0 + 20'000, 5, 40, 30);
    EXPECT_EQ(history->state().castNumber, 4); // the next one follows on
    history->recordFrame(t0 + 21'000, 0, 1, 0);
    history->recordFrame(t0 + 40'000, 0, 1, 0);
    history->takeCastNumber(9, true); // the next starts there before any frame shows it here
    history->recordFrame(t0 + 41'000, 5, 40, 30);
    EXPECT_EQ(history->state().castNumber, 9);
    flush(*history);

    std::vector<int> numbers;
    for (const CastSummary &cast : casts(*history))
        numbers.push_back(cast.number);
    EXPECT_EQ(numbers, (std::vector<int>{9, 4, 3})); // newest first, no #1 left behind
    const auto third = casts(*history).back();
    EXPECT_EQ(third.startMs, t0 + 1000);
    EXPECT_EQ(third.maxDepth, 80);
}

TEST_F(HistoryServiceTest, PeaksResetWhenACastBeginsAndRunOnAfterItEnds)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 8, 70, 0); // before any cast: since start-up
    EXPECT_EQ(history->state().peakSpeed, 8);
    EXPECT_EQ(history->state().peakTension, 70);
    history->recordFrame(t0 + 100, 2, 5, 20);
    EXPECT_EQ(history->state().peakSpeed, 2);
    EXPECT_EQ(history->state().peakTension, 5);
    history->recordFrame(t0 + 200, 3, 9, 30);
    history->recordFrame(t0 + 300, 1, 6, 0);
    history->recordFrame(t0 + 20'000, 1, 6, 0);
    EXPECT_FALSE(history->state().castNumber);
    EXPECT_EQ(history->state().peakTension, 9);
    history->recordFrame(t0 + 21'000, 1, 2, 15);
    EXPECT_EQ(history->state().castNumber, 2);
    EXPECT_EQ(history->state().peakTension, 2);
}

TEST_F(HistoryServiceTest, ACastSeriesKeepsEveryPeakAtAnyWidth)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 0, 0);
    // 20 s at 50 Hz with one single-frame spike in tension and one in depth.
    for (int i = 1; i <= 1000; ++i)
        history->recordFrame(t0 + i * 20, 1, i == 437 ? 99 : 10 + i % 3, i == 733 ? 500 : 50);
    history->recordFrame(t0 + 21'000, 0, 0, 0);
    history->recordFrame(t0 + 32'000, 0, 0, 0);
    flush(*history);

    for (int width : {1, 7, 100, 5000}) {
        SCOPED_TRACE(width);
        CastSeries series;
        bool done = false;
        history->readCastSeries(1, width, [&](CastSeries s) {
            series = std::move(s);
            done = true;
        });
        ASSERT_TRUE(processEventsUntil([&done] { return done; }));
        ASSERT_TRUE(series.error.isEmpty()) << series.error.toStdString();
        ASSERT_FALSE(series.columns.empty());
        EXPECT_LE(series.columns.size(), static_cast<std::size_t>(width));
        double tensionMax = 0, depthMax = 0;
        for (const auto &c : series.columns) {
            tensionMax = std::max(tensionMax, c.tensionMax);
            depthMax = std::max(depthMax, c.depthMax);
        }
        EXPECT_EQ(tensionMax, 99);
        EXPECT_EQ(depthMax, 500);
    }
}

TEST_F(HistoryServiceTest, ALongCastIsPlottedFromTheSecondsWithItsPeaks)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    // Two hours at 1 Hz: a column of a 100-wide plot spans 72 s, so the aggregates serve.
    for (int i = 0; i <= 7200; ++i)
        history->recordFrame(t0 + i * 1000, 1, i == 3001 ? 77 : 10, i == 0 ? 0 : 20 + i % 5);
    flush(*history);
    // Frames of the cast's time span are pruned: the aggregates alone must still draw it.
    {
        sql::Db db(dbPath(), false);
        db.exec("DELETE FROM frames");
    }
    CastSeries series;
    bool done = false;
    history->readCastSeries(1, 100, [&](CastSeries s) {
        series = std::move(s);
        done = true;
    });
    ASSERT_TRUE(processEventsUntil([&done] { return done; }));
    ASSERT_TRUE(series.error.isEmpty()) << series.error.toStdString();
    EXPECT_LE(series.columns.size(), 100u);
    EXPECT_GE(series.columns.size(), 99u);
    double tensionMax = 0;
    for (const auto &c : series.columns)
        tensionMax = std::max(tensionMax, c.tensionMax);
    EXPECT_EQ(tensionMax, 77);
}

TEST_F(HistoryServiceTest, CalibrationAlarmsAndLinkStatesReadBackInOrder)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordCalibration(t0 + 5, 2, 3, 1.5, 2.25);
    history->recordCalibration(t0 + 9, 1, 0, 1280, 1290);
    history->recordAlarm(t0 + 7, QStringLiteral("tension.high"), QStringLiteral("张力过高"),
                         AlarmTransition::Raised, 812.5, 800);
    history->recordAlarm(t0 + 8, QStringLiteral("tension.high"), QStringLiteral("张力过高"),
                         AlarmTransition::Cleared, 790, 800);
    history->recordLinkState(QStringLiteral("connected"));
    flush(*history);

    std::vector<CalibrationChange> changes;
    std::vector<AlarmEvent> alarms;
    int answers = 0;
    history->readCalibrationChanges(t0, t0 + 100, [&](auto list, QString) {
        changes = list;
        ++answers;
    });
    history->readAlarmEvents(t0, t0 + 100, [&](auto list, QString) {
        alarms = list;
        ++answers;
    });
    ASSERT_TRUE(processEventsUntil([&answers] { return answers == 2; }));
    const std::vector<CalibrationChange> expectedChanges{{t0 + 5, 2, 3, 1.5, 2.25},
                                                         {t0 + 9, 1, 0, 1280, 1290}};
    EXPECT_EQ(changes, expectedChanges);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].name, QStringLiteral("张力过高"));
    EXPECT_EQ(alarms[0].transition, AlarmTransition::Raised);
    EXPECT_EQ(alarms[0].value, 812.5);
    EXPECT_EQ(alarms[1].transition, AlarmTransition::Cleared);
    sql::Db db(dbPath(), true);
    EXPECT_EQ(db.queryText("SELECT state FROM links"), "connected");
}

TEST_F(HistoryServiceTest, AuditRowsReadBackNewestFirstWithEveryField)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    const AuditRow login{t0 + 1, "李工", "technician", "login", "李工", "", ""};
    const AuditRow change{t0 + 2,          "李工", "technician", "alarm_limit",
                          "tension_alarm", "5000", "4800"};
    history->recordAudit(login);
    history->recordAudit(change);
    flush(*history);
    std::vector<AuditRow> rows;
    bool answered = false;
    history->readLatestAudit(10, [&](auto list, QString) {
        rows = list;
        answered = true;
    });
    ASSERT_TRUE(processEventsUntil([&answered] { return answered; }));
    EXPECT_EQ(rows, (std::vector<AuditRow>{change, login}));
}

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
             file.write(QByteArray(8192, 'x'));
         }},
        {"written by a newer program",
         [](const std::string &path) {
             sql::Db db(path, false);
             db.exec("PRAGMA user_version = 99");
         }},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        damage.apply(dbPath());
        QFile original(QString::fromStdString(dbPath()));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();
        m_console.clear();

        auto history = start();
        history->recordFrame(m_now, 1, 2, 3);
        flush(*history);
        EXPECT_FALSE(history->state().recordingStopped);
        EXPECT_EQ(storedFrames().size(), 1u);
        const auto aside =
            QDir(m_dir.path()).entryList({QStringLiteral("history.sqlite3.broken-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(aside[0].startsWith(QStringLiteral("history.sqlite3.broken-20270115T")));
        QFile moved(m_dir.filePath(aside[0]));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), before); // kept as it was, nothing deleted
        ASSERT_EQ(m_console.lines().filter(QStringLiteral("moved aside")).size(), 1);
        history->dispose();
    }
}

} // namespace
} // namespace kestrow::testing

namespace kestrow::testing {
namespace {

TEST_F(HistoryServiceTest, AFolderThatCannotHoldTheDatabaseStopsRecordingAndNothingElse)
{
    HistorySettings s = settings();
    s.folder = m_dir.filePath(QStringLiteral("a-file"));
    QFile(s.folder).open(QIODevice::WriteOnly); // a file where the folder should be
    s.retryIntervalMs = 0;                      // every commit retries
    auto history = start(s);
    EXPECT_TRUE(history->state().recordingStopped);
    EXPECT_EQ(m_console.lines().filter(QStringLiteral("recording stopped")).size(), 1);

    // Frames still find casts and peaks for the dials; reads say what is wrong.
    history->recordFrame(m_now, 4, 50, 30);
    EXPECT_EQ(history->state().castNumber, 1);
    EXPECT_EQ(history->state().peakTension, 50);
    QString error;
    bool done = false;
    history->readCasts([&](std::vector<CastSummary>, QString e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(processEventsUntil([&done] { return done; }));
    EXPECT_FALSE(error.isEmpty());
    flush(*history);
    flush(*history);
    EXPECT_EQ(m_console.lines().filter(QStringLiteral("recording stopped")).size(), 1);
    EXPECT_TRUE(history->state().recordingStopped);
}

} // namespace
} // namespace kestrow::testing

namespace kestrow::testing {
namespace {

TEST_F(HistoryServiceTest, AFailingWatcherOfThePeaksDoesNotStopTheRecording)
{
    auto history = start();
    history->addListener([](const HistoryState &) { throw std::runtime_error("peak mark"); });
    EXPECT_NO_THROW(history->recordFrame(m_now, 3, 4, 50));
    EXPECT_NO_THROW(history->recordFrame(m_now + 20, 5, 6, 60));
    EXPECT_EQ(history->state().peakTension, 6);
    flush(*history);
    EXPECT_EQ(storedFrames().size(), 2u);
    EXPECT_FALSE(m_console.lines().filter(QStringLiteral("peak mark")).isEmpty());
}

} // namespace
} // namespace kestrow::testing
