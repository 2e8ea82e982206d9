#include "alarms/latched_alarms_store.h"

#include "alarms/alarm_state.h"
#include "core/console.h"
#include "preferences/preferences_store.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrow {
namespace {

// The warning does not latch: its condition is judged again from the first frame.
constexpr std::array kKept{AlarmId::TensionAlarm, AlarmId::SpeedAlarm, AlarmId::Slack,
                           AlarmId::Link, AlarmId::WireEnd};

QString key(const char *field, AlarmId id)
{
    return QStringLiteral("alarm_") + QLatin1String(field) + u'_' + alarmKey(id);
}

// Neither reader throws: a damaged entry must not keep the alarm from coming back.
bool flag(const PreferencesStore &store, const QString &name)
{
    try {
        return store.getBool(name).value_or(false);
    } catch (const PreferencesTypeError &error) {
        console::writeLine(QStringLiteral("Active alarms: %1 under %2; read as false")
                               .arg(QString::fromUtf8(error.what()), name));
    }
    return false;
}

double number(const PreferencesStore &store, const char *field, AlarmId id)
{
    const QString name = key(field, id);
    try {
        if (const auto value = store.getDouble(name); value && std::isfinite(*value))
            return *value;
    } catch (const PreferencesTypeError &) {
    }
    console::writeLine(QStringLiteral("Active alarms: no number under %1; 0 used").arg(name));
    return 0;
}

// When it was raised. A file from before this key says nothing, and its alarm counts from the
// restart; a damaged entry gets its line as the other numbers do.
std::int64_t since(const PreferencesStore &store, AlarmId id)
{
    const QString name = key("since", id);
    try {
        const auto value = store.getDouble(name);
        if (!value)
            return 0;
        if (std::isfinite(*value) && *value > 0 && *value < 1e15)
            return static_cast<std::int64_t>(*value);
    } catch (const PreferencesTypeError &) {
    }
    console::writeLine(
        QStringLiteral("Active alarms: no time under %1; the restart's used").arg(name));
    return 0;
}

} // namespace

std::vector<LatchedAlarm> loadLatchedAlarms(const PreferencesStore &store)
{
    std::vector<LatchedAlarm> alarms;
    for (AlarmId id : kKept) {
        if (!flag(store, key("active", id)))
            continue;
        LatchedAlarm alarm;
        alarm.id = id;
        // Unsure whether it was acknowledged, the alarm asks again.
        alarm.acknowledged = flag(store, key("acknowledged", id));
        alarm.worst = number(store, "worst", id);
        alarm.raisedValue = number(store, "raised_value", id);
        alarm.raisedLimit = number(store, "raised_limit", id);
        alarm.sinceUtcMs = since(store, id);
        alarms.push_back(alarm);
    }
    return alarms;
}

QFuture<void> saveLatchedAlarms(PreferencesStore &store, const std::vector<LatchedAlarm> &alarms)
{
    QFuture<void> written;
    for (AlarmId id : kKept) {
        const auto it = std::find_if(alarms.begin(), alarms.end(),
                                     [id](const LatchedAlarm &a) { return a.id == id; });
        const bool active = it != alarms.end();
        written = store.setBool(key("active", id), active);
        if (!active)
            continue; // the numbers of a past alarm may stay: nothing reads them
        store.setBool(key("acknowledged", id), it->acknowledged);
        store.setDouble(key("worst", id), it->worst);
        store.setDouble(key("raised_value", id), it->raisedValue);
        store.setDouble(key("raised_limit", id), it->raisedLimit);
        store.setDouble(key("since", id), static_cast<double>(it->sinceUtcMs));
    }
    return written; // one turn's writes share one future
}

} // namespace kestrow
