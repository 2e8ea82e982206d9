#include "alarms/alarm_state.h"

#include "constants.h"

#include <cmath>

namespace kestrow {

QString alarmBannerText(const ActiveAlarm &alarm)
{
    const QString value = format(std::round(alarm.value));
    switch (alarm.id) {
    case AlarmId::TensionAlarm:
        return QStringLiteral("张力过高 ") + value + QStringLiteral(" kg");
    case AlarmId::TensionWarning:
        return QStringLiteral("张力预警 ") + value + QStringLiteral(" kg");
    case AlarmId::SpeedAlarm:
        return QStringLiteral("速度过高 ") + value;
    case AlarmId::Slack:
        return QStringLiteral("松绳");
    case AlarmId::Link:
        return QStringLiteral("网关未连接");
    }
    return {};
}

LimitLevel limitLevel(double value, double warning, double alarm)
{
    if (alarm > 0 && value > alarm)
        return LimitLevel::Alarm;
    if (warning > 0 && value > warning)
        return LimitLevel::Warning;
    return LimitLevel::Normal;
}

} // namespace kestrow
