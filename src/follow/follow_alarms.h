#pragma once

#include "alarms/alarm_provider.h"
#include "follow/follow_payloads.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace kestrow {

class Annunciator;
class BannerNotifier;

/// The followed display's alarms as this display's own: the same record, banners (flashing while
/// unacknowledged) and tone, from the leader's `alarms` and `state`. Nothing is evaluated here,
/// and a tap on a banner acknowledges nothing: it only says where to acknowledge.
class FollowAlarmNotifier : public AlarmNotifier {
public:
    /// Where each change goes for the history: the alarm, what happened, its value and limit,
    /// and when (UTC milliseconds; 0: now). A raise is dated as the leader raised it.
    using Recorder = std::function<void(AlarmId, AlarmChangeKind, double, double, std::int64_t)>;

    FollowAlarmNotifier(ProviderRef &ref, bool tone, Recorder recorder);

    void setLimits(const LeaderLimits &limits);
    void setAlarms(const std::vector<LeaderAlarm> &active);
    /// The values a gauge's number is coloured by.
    void telemetry(double speed, double tension);
    /// The tap on "静音": this display's tone stops for 60 s; the leader's alarms stay as they are.
    void silenceTone();

private:
    void showBanners();
    void republish();
    bool calling() const; // an unacknowledged alarm asks for the tone here

    BannerNotifier &m_followBanners;
    Annunciator &m_tone;
    bool m_toneOn = true;
    Recorder m_recorder;
    std::function<void()> m_tapNote;
    AlarmLimits m_limits;
    bool m_limitsKnown = false;        // the leader's state has said them
    std::vector<LeaderAlarm> m_active; // newest first
    double m_speed = 0;
    double m_tension = 0;
    QTimer m_silence; // runs while the tone is silenced
};

/// The note a tap on a followed alarm's banner shows.
QString acknowledgeElsewhereNote();

} // namespace kestrow
