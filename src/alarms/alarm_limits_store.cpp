/*
 * Keeps the alarm limits in the preferences store, one number per LimitField. Loading lays the
 * stored values over the defaults and then checks the finished set, dropping all of it if anything
 * fails; saving writes the set it is given unchecked.
 */
#include "alarms/alarm_limits_store.h"

#include "core/console.h"
#include "preferences/preferences_store.h"

#include <array>

namespace kestrow {

QString alarmLimitKey(LimitField field)
{
    // In the order of LimitField, whose value is the index; a changed order would load one limit
    // as another.
    static const std::array<QString, kLimitFieldCount> keys{
        QStringLiteral("alarm_tension_warning"),    QStringLiteral("alarm_tension_alarm"),
        QStringLiteral("alarm_speed_alarm"),        QStringLiteral("alarm_slack"),
        QStringLiteral("alarm_hysteresis_percent"), QStringLiteral("alarm_on_delay_seconds")};
    return keys[static_cast<size_t>(field)];
}

AlarmLimits loadAlarmLimits(const PreferencesStore &store)
{
    AlarmLimits limits;
    try {
        for (int i = 0; i < kLimitFieldCount; ++i) {
            const auto field = static_cast<LimitField>(i);
            if (const auto value = store.getDouble(alarmLimitKey(field)))
                limits = withLimit(limits, field, *value);
        }
    } catch (const PreferencesTypeError &error) {
        console::writeLine(
            QStringLiteral("Alarm limits: %1; defaults used").arg(QString::fromUtf8(error.what())));
        return AlarmLimits{};
    }
    // Checked once complete, because the rules compare fields: a stored alarm of 4000 without a
    // stored warning meets the default 4400 and is refused.
    if (const QString problem = limitsProblem(limits); !problem.isEmpty()) {
        console::writeLine(QStringLiteral("Alarm limits: %1; defaults used").arg(problem));
        return AlarmLimits{};
    }
    return limits;
}

void saveAlarmLimits(PreferencesStore &store, const AlarmLimits &limits)
{
    for (int i = 0; i < kLimitFieldCount; ++i) {
        const auto field = static_cast<LimitField>(i);
        store.setDouble(alarmLimitKey(field), limitValue(limits, field));
    }
}

} // namespace kestrow
