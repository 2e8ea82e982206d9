/*
 * Turns alarm ids and values into what is shown and stored: a key and a title looked up by id, a
 * banner text built on that title, and a level found by comparing a value with two limits. The
 * functions share no state beyond constant tables, so they can be called in any order.
 */
#include "alarms/alarm_state.h"

#include "core/constants.h"
#include "history/history_records.h"

#include <cmath>

namespace kestrow {

QString alarmKey(AlarmId id)
{
    // Indexed by the enumerator's value, so the entries must stay in AlarmId's order; a new id
    // needs an entry here and in alarmTitle().
    static const QString keys[kAlarmCount] = {QStringLiteral("tension_alarm"),
                                              QLatin1String(kTensionWarningKey),
                                              QStringLiteral("speed_alarm"),
                                              QStringLiteral("slack"),
                                              QStringLiteral("link"),
                                              QStringLiteral("wire_end"),
                                              QStringLiteral("wire_end_warning")};
    return keys[static_cast<int>(id)];
}

QString alarmTitle(AlarmId id)
{
    static const QString titles[kAlarmCount] = {
        QStringLiteral("张力过高"),    QStringLiteral("张力预警"),     QStringLiteral("速度过高"),
        QStringLiteral("松绳"),        QStringLiteral("通信中断报警"), QStringLiteral("钢缆将尽"),
        QStringLiteral("钢缆余量不足")};
    return titles[static_cast<int>(id)];
}

QString alarmBannerText(const ActiveAlarm &alarm)
{
    const QString value = format(std::round(alarm.value));
    switch (alarm.id) {
    case AlarmId::TensionAlarm:
    case AlarmId::TensionWarning:
    case AlarmId::Slack:
        return alarmTitle(alarm.id) + u' ' + value + QStringLiteral(" kg");
    case AlarmId::SpeedAlarm:
        return alarmTitle(alarm.id) + u' ' + value;
    case AlarmId::Link:
        // The link's own banner tells the present state; this one tells of the break.
        return alarm.recovered ? alarmTitle(alarm.id) + QStringLiteral("（已恢复）")
                               : alarmTitle(alarm.id);
    case AlarmId::WireEnd:
    case AlarmId::WireEndWarning:
        return alarmTitle(alarm.id) + u' ' + value + QStringLiteral(" m");
    }
    return {};
}

LimitLevel limitLevel(double value, double warning, double alarm)
{
    // Strictly above: with limits 4000 and 5000, a value of 5000 is still Warning and 5001 is
    // Alarm. With the alarm limit at 0, 5001 is Warning.
    if (alarm > 0 && value > alarm)
        return LimitLevel::Alarm;
    if (warning > 0 && value > warning)
        return LimitLevel::Warning;
    return LimitLevel::Normal;
}

} // namespace kestrow
