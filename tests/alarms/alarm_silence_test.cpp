// The silence button: the tone stops for a minute without acknowledging, the banners go on
// flashing, and the tone comes back when the minute ends or a new alarm is raised.
#include "alarm_notifier_fixture.h"
#include "core/banner_provider.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace kestrow {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class AlarmSilenceTest : public AlarmNotifierTest {
public:
    const BannerList &banners() { return registry.read(bannerProvider); }
    const Banner *holder() { return banners().silenceHolder(); }
    int silenceLines() const
    {
        return static_cast<int>(
            console.lines().count(QStringLiteral("Alarm tone silenced for 60 s")));
    }
    // A tap on the button, as the screen forwards it.
    void tapSilence() { registry.notifier(bannerProvider).silence(); }

    AlarmNotifier &raisedTensionAlarm()
    {
        AlarmNotifier &notifier = alarms();
        EXPECT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());
        frame(0, 5200);
        EXPECT_TRUE(state().sounding);
        return notifier;
    }
};

TEST_F(AlarmSilenceTest, ATapStopsTheToneForAMinuteWhileTheBannerKeepsFlashing)
{
    AlarmNotifier &notifier = raisedTensionAlarm();
    ASSERT_NE(holder(), nullptr);
    EXPECT_EQ(holder()->id, QStringLiteral("alarm:tension_alarm"));

    tapSilence();
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(state().sounding);
    EXPECT_TRUE(state().silenced);
    EXPECT_EQ(holder(), nullptr); // nothing left to silence
    ASSERT_NE(banners().find(QStringLiteral("alarm:tension_alarm")), nullptr);
    EXPECT_TRUE(banners().find(QStringLiteral("alarm:tension_alarm"))->flashing);
    EXPECT_EQ(state().active.at(0).phase, AlarmPhase::Unacknowledged);
    tapSilence(); // a second tap finds nothing sounding
    EXPECT_EQ(silenceLines(), 1);

    now += seconds(60) - milliseconds(1);
    notifier.tick();
    EXPECT_EQ(toneCalls.back(), false);
    now += milliseconds(1);
    notifier.tick();
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(state().sounding);
    EXPECT_FALSE(state().silenced);
    EXPECT_NE(holder(), nullptr); // the button is back with the tone
}

// What happens ten seconds into a silence, and the tone calls it leaves behind.
struct SilenceCase {
    const char *name;
    void (*during)(AlarmSilenceTest &);
    std::vector<bool> tone;
};

void PrintTo(const SilenceCase &c, std::ostream *out)
{
    *out << c.name;
}

class SilenceEnds : public AlarmSilenceTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceEnds, OnlyANewAlarmEndsItEarly)
{
    raisedTensionAlarm();
    tapSilence();
    now += seconds(10);
    GetParam().during(*this);
    EXPECT_EQ(toneCalls, GetParam().tone);
}

INSTANTIATE_TEST_SUITE_P(
    Alarms, SilenceEnds,
    ::testing::Values(
        SilenceCase{"a new alarm sounds at once",
                    [](AlarmSilenceTest &fixture) { fixture.frame(10500, 5200); },
                    {true, false, true}},
        SilenceCase{"a new warning does not",
                    [](AlarmSilenceTest &fixture) {
                        fixture.frame(0, 1000); // the warning goes; the alarm stays latched
                        fixture.frame(0, 4500);
                        EXPECT_EQ(fixture.state().active.size(), 2u);
                        // The newer warning sits below the alarm in the stack.
                        EXPECT_EQ(fixture.banners().banners().front().kind, BannerKind::Alarm);
                        EXPECT_EQ(fixture.banners().banners().at(1).kind, BannerKind::Warning);
                    },
                    {true, false}},
        SilenceCase{"a worse value of the same alarm does not",
                    [](AlarmSilenceTest &fixture) { fixture.frame(0, 5400); },
                    {true, false}},
        SilenceCase{"an acknowledgement ends the silence with the call",
                    [](AlarmSilenceTest &fixture) {
                        fixture.registry.notifier(alarmProvider).acknowledge(AlarmId::TensionAlarm);
                        EXPECT_FALSE(fixture.state().silenced);
                    },
                    {true, false}}),
    [](const ::testing::TestParamInfo<SilenceCase> &caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(AlarmSilenceTest, NoButtonForAWarningOrAnAcknowledgedAlarm)
{
    AlarmNotifier &notifier = alarms();
    ASSERT_TRUE(notifier.setLimit(LimitField::OnDelay, 0).isEmpty());
    frame(0, 4500);
    ASSERT_EQ(state().active.size(), 1u);
    const Banner *warning = banners().find(QStringLiteral("alarm:tension_warning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->kind, BannerKind::Warning);
    EXPECT_FALSE(warning->flashing);
    EXPECT_EQ(holder(), nullptr);
    tapSilence();
    EXPECT_EQ(silenceLines(), 0);

    frame(0, 5200);
    ASSERT_NE(holder(), nullptr);
    EXPECT_EQ(holder()->kind, BannerKind::Alarm);
    notifier.acknowledge(AlarmId::TensionAlarm);
    EXPECT_EQ(holder(), nullptr); // steady red, nothing calls for the tone
    EXPECT_FALSE(banners().find(QStringLiteral("alarm:tension_alarm"))->flashing);
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace kestrow
