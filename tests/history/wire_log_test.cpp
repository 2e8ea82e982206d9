// Each cast keeps the wire it ran on; the wire log lists them with the figures that follow.
#include "history/wire_log.h"
#include "history_fixture.h"

#include <QProcess>

namespace kestrow::testing {
namespace {

using WireLogTest = HistoryFixture;

// A cast to 500 m on a cable of ABL 10000 kg and SWL 4000 kg, its highest tension 3720 kg at
// 480 m; one tension alarm and one warning raised on the way; then a cast without a wire.
void playCasts(HistoryService &history, std::int64_t t0)
{
    history.setWire(CastWire{0, QStringLiteral("EM-7"), 10000, 4000});
    history.recordFrame(t0, 0, 0, 0);
    for (int i = 1; i <= 50; ++i)
        history.recordFrame(t0 + i * 100, 50, i == 48 ? 3720 : 2000, i * 10.0);
    history.recordAlarm(t0 + 4800, QStringLiteral("tension_warning"), QStringLiteral("张力预警"),
                        AlarmTransition::Raised, 3720, 3600);
    history.recordAlarm(t0 + 4800, QStringLiteral("tension_alarm"), QStringLiteral("张力过高"),
                        AlarmTransition::Raised, 3720, 3700);
    history.recordFrame(t0 + 6000, 50, 500, 0);
    history.recordFrame(t0 + 17'000, 0, 0, 0); // back at the surface for the settle time
    history.setWire(std::nullopt);
    history.recordFrame(t0 + 20'000, 50, 900, 40);
    history.recordFrame(t0 + 21'000, 50, 0, 0);
    history.recordFrame(t0 + 32'000, 0, 0, 0);
}

TEST_F(WireLogTest, ACastKeepsItsWireAndTheLogGivesItsLowestFactorAndHighestShareOfSwl)
{
    auto history = start();
    std::vector<CastSummary> reported;
    auto subscription =
        history->castEnds.add([&reported](const CastSummary &cast) { reported.push_back(cast); });
    playCasts(*history, m_now);
    flush(*history);

    const std::vector<CastSummary> all = casts(*history);
    ASSERT_EQ(all.size(), 2u);
    const CastSummary &onWire = all[1]; // newest first
    EXPECT_EQ(onWire.wire, QStringLiteral("EM-7"));
    EXPECT_EQ(onWire.alarmsRaised, 1); // the warning is not an alarm
    EXPECT_NEAR(*onWire.minSafetyFactor(), 10000.0 / 3720, 1e-9);
    EXPECT_NEAR(*onWire.maxSwlPercent(), 93, 1e-9);
    EXPECT_TRUE(all[0].wire.isEmpty());
    EXPECT_FALSE(all[0].minSafetyFactor());

    // Those who report casts (MQTT) get the same figures as the cast ends.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].wire, QStringLiteral("EM-7"));
    EXPECT_EQ(reported[0].alarmsRaised, 1);
    EXPECT_EQ(reported[0].wireSwl, 4000);

    const QStringList rows = QString::fromStdString(wireLogCsv(all, {})).split(u'\n');
    ASSERT_EQ(rows.size(), 4) << rows.join(u'\n').toStdString(); // and the empty end
    EXPECT_EQ(rows[0], QStringLiteral("cast,wire,start_utc,end_utc,duration_s,max_payout_m,"
                                      "max_tension_kg,max_tension_payout_m,min_safety_factor,"
                                      "max_swl_percent,alarms"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1,EM-7,2027-01-15T08:00:0")))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral(",500.0,3720,480.0,2.69,93.0,1")))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("2,,"))) << rows[2].toStdString();
    EXPECT_TRUE(rows[2].endsWith(QStringLiteral(",40.0,900,40.0,,,0"))) << rows[2].toStdString();
    WireLogFilter onlyEm7;
    onlyEm7.wire = QStringLiteral("EM-7");
    EXPECT_EQ(QString::fromStdString(wireLogCsv(all, onlyEm7)).count(u'\n'), 2);
}

TEST_F(WireLogTest, TheTerminalWritesTheSameLogAndRefusesABadRange)
{
    auto history = start();
    playCasts(*history, m_now);
    flush(*history);
    const QString db = QString::fromStdString(dbPath());
    const auto run = [&](const QStringList &arguments, int *status) {
        QProcess tool;
        tool.start(QStringLiteral(KESTROW_HISTORY_TOOL), QStringList{"--db", db} + arguments);
        EXPECT_TRUE(tool.waitForFinished(30'000));
        *status = tool.exitCode();
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    };
    int status = -1;
    QString out = run({"wirelog", "--wire", "EM-7"}, &status);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_EQ(out.count(u'\n'), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("1,EM-7,"))) << out.toStdString();
    // From 18 s on only the second cast is left.
    out = run({"wirelog", "--from", QString::number(m_now + 18'000)}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("\n2,,"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("\n1,"))) << out.toStdString();
    out = run({"wirelog", "--from", "yesterday"}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(out.contains(QStringLiteral("is not a time"))) << out.toStdString();
}

} // namespace
} // namespace kestrow::testing
