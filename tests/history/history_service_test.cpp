// The history end to end on a real database: what is stored of the frames, and what reads back
// of the calibration, the alarms, the link and the audit trail.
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
    // Ten equal frames, from t0 to t0 + 180. The flush that follows stores t0 + 180 as the end of
    // the run so far.
    for (int i = 0; i < 10; ++i)
        history->recordFrame(t0 + i * 20, 1, 2, 3);
    flush(*history); // a commit inside the run: its end is written, then moved on
    // The same run goes on from t0 + 200 to t0 + 380, across the commit.
    for (int i = 10; i < 20; ++i)
        history->recordFrame(t0 + i * 20, 1, 2, 3);
    // Only the tension differs here and only the speed in the next frame, so a change in a single
    // value is enough to end a run.
    history->recordFrame(t0 + 400, 1, 2.5, 3);
    history->recordFrame(t0 + 420, 4, 2.5, 3);
    history->recordFrame(t0 + 440, 4, 2.5, 3);
    flush(*history);

    // Twenty equal frames leave two rows. There is none at t0 + 180, because the end written by
    // the first flush was moved to t0 + 380. The frame at t0 + 440 repeats the one before it and
    // is kept as the last of its run.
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
    // A whole number of seconds, so the fifty frames at 0 to 980 ms all fall into one second and
    // the frame at + 1000 opens the next.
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
    // The fifty equal frames count in full here, although the frames table keeps just the first
    // and last of such a run.
    EXPECT_EQ(rows.integer(1), 50);
    EXPECT_EQ(rows.real(3), 2);
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(1), 2);
    EXPECT_EQ(rows.real(2), 4);
    // The mean of speeds 4 and 6. The tension maximum of 30 comes from the first of the two frames
    // and the last depth of 9 from the second.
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
    // Fills one second with fifty frames at speed 0, so that seconds differ in nothing but their
    // tension.
    const auto recordSecond = [&](int second, double tension) {
        for (int i = 0; i < 50; ++i)
            history->recordFrame(t0 + second * 1000 + i * 20, 0, tension, 3);
    };
    // Seconds 0 to 5. Second 5 is still being summed up at the flush, so the end written there is
    // second 4.
    for (int s = 0; s < 6; ++s)
        recordSecond(s, 812);
    flush(*history); // inside the idle run: its end so far is written, then moved on
    for (int s = 6; s < 10; ++s)
        recordSecond(s, 812);
    // The new tension ends the run at 812, which makes second 9 its last.
    recordSecond(10, 815);
    recordSecond(11, 815);
    // No later frame completes second 11, so a flush alone would leave it out.
    history->dispose(); // writes the last second too

    sql::Db db(dbPath(), true);
    sql::Stmt rows(db, "SELECT s - ?, tension_max FROM seconds ORDER BY s");
    rows.bind(1, t0 / 1000);
    std::vector<std::pair<std::int64_t, double>> seconds;
    while (rows.step())
        seconds.emplace_back(rows.integer(0), rows.real(1));
    // Seconds 0 to 9 shrink to their two ends, and second 4 from the flush is gone. Seconds 10 and
    // 11 are the first and last of the run at 815.
    const std::vector<std::pair<std::int64_t, double>> expected{
        {0, 812}, {9, 812}, {10, 815}, {11, 815}};
    EXPECT_EQ(seconds, expected);
}

TEST_F(HistoryServiceTest, CalibrationAlarmsAndLinkStatesReadBackInOrder)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordCalibration(t0 + 5, 2, 3, 1.5, 2.25);
    history->recordCalibration(t0 + 9, 1, 0, 1280, 1290);
    // The Chinese name checks that text outside ASCII survives the way into the database and back.
    history->recordAlarm(t0 + 7, QStringLiteral("tension.high"), QStringLiteral("张力过高"),
                         AlarmTransition::Raised, 812.5, 800);
    history->recordAlarm(t0 + 8, QStringLiteral("tension.high"), QStringLiteral("张力过高"),
                         AlarmTransition::Cleared, 790, 800);
    history->recordLinkState(QStringLiteral("connected"));
    flush(*history);

    std::vector<CalibrationChange> changes;
    std::vector<AlarmEvent> alarms;
    int answers = 0;
    // Both reads are started before either is waited for. They share one counter, and the wait
    // ends when it reaches 2.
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
    // The link state is checked by a direct query on the file, over a connection of the test's
    // own.
    EXPECT_EQ(db.queryText("SELECT state FROM links"), "connected");
}

TEST_F(HistoryServiceTest, AuditRowsReadBackNewestFirstWithEveryField)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    // The last two fields are empty on purpose: they must read back as empty strings next to a row
    // that fills them.
    const AuditRow login{t0 + 1, "李工", "technician", "login", "李工", "", ""};
    const AuditRow change{t0 + 2,          "李工", "technician", "alarm_limit",
                          "tension_alarm", "5000", "4800"};
    history->recordAudit(login);
    history->recordAudit(change);
    flush(*history);
    std::vector<AuditRow> rows;
    bool answered = false;
    // The limit of 10 is above the two rows stored, so both must come back.
    history->readLatestAudit(10, [&](auto list, QString) {
        rows = list;
        answered = true;
    });
    ASSERT_TRUE(processEventsUntil([&answered] { return answered; }));
    // The change at t0 + 2 precedes the login at t0 + 1, the reverse of the order in which they
    // were recorded.
    EXPECT_EQ(rows, (std::vector<AuditRow>{change, login}));
}

} // namespace
} // namespace kestrow::testing
