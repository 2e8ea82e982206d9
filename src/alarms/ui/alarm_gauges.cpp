#include "alarms/ui/alarm_gauges.h"

#include "alarms/alarm_provider.h"
#include "core/provider_scope.h"

#include <utility>

namespace kestrow {

AlarmGauges::AlarmGauges(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_watch = registry.watch(alarmProvider, [this](const AlarmState &state) { apply(state); });
    m_state = registry.read(alarmProvider);
}

QColor AlarmGauges::levelColor(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Alarm:
        return QColor::fromRgba(kAlarmRed);
    case LimitLevel::Warning:
        return QColor::fromRgba(kWarningAmber);
    case LimitLevel::Normal:
        break;
    }
    return QColor(Qt::transparent);
}

void AlarmGauges::apply(const AlarmState &state)
{
    const AlarmState previous = std::exchange(m_state, state);
    if (previous.limits != state.limits)
        emit limitsChanged();
    if (previous.tensionLevel != state.tensionLevel || previous.speedLevel != state.speedLevel)
        emit levelsChanged();
}

} // namespace kestrow
