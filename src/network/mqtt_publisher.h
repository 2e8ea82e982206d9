#pragma once

#include "core/config.h"
#include "network/frame_pacer.h"
#include "network/mqtt_link.h"
#include "network/mqtt_payloads.h"
#include "network/retained_guard.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestrow {

/// The winch's topics under <topic_prefix>/<id>/: telemetry (QoS 0), and the retained state,
/// alarms and calibration, published again on every (re)connection; casts as they end.
/// Telemetry is never queued while the broker is away. Another client's message on the retained
/// topics is replaced by ours at once, with a console line.
class MqttPublisher {
public:
    /// password: from the password file, already checked.
    MqttPublisher(const MqttConfig &mqtt, const WinchConfig &winch, const QString &password);
    ~MqttPublisher();

    bool start();
    /// Publishes {"online":false} itself, then disconnects.
    void stop();

    void statusFrame(const StatusFrame &frame);
    void setState(const StateFacts &facts);
    void setAlarms(std::vector<AlarmFact> active);
    void castEnded(const CastSummary &cast);
    /// The retained summaries of the last casts (`casts/recent`), again at every connection.
    void setRecentCasts(const std::string &payload);
    /// A cast has begun: its number and start, so that followers number it as this display.
    void castStarted(const CastSummary &cast);
    /// QoS 1, not retained: the ship's logger keeps its own copy of the audit trail.
    void auditRow(const AuditRow &row);
    void setCalibration(const std::vector<double> &para1, const std::vector<double> &para2);

    MqttLink &link() { return *m_link; }
    std::string topic(const char *leaf) const { return m_prefix + leaf; }

private:
    void publishRetained();
    void publishOwned(const char *leaf, const std::string &payload);
    void onOwnTopic(const std::string &name, const QByteArray &payload, bool retained);
    void defend(const std::string &leaf);

    std::string m_prefix; // "<topic_prefix>/<id>/"
    std::unique_ptr<MqttLink> m_link;
    FramePacer m_pacer;
    StateFacts m_state;
    std::string m_alarms = alarmsPayload({});
    std::string m_calibration; // empty until the table is known
    std::string m_recentCasts; // empty until the wire log has answered
    RetainedGuard m_guard;
    std::map<std::string, qint64> m_defendedAt; // by leaf: when ours was last published again
    std::set<std::string> m_defendPending;
};

} // namespace kestrow
