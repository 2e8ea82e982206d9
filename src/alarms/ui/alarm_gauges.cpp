/*
 * Mirrors the alarm state for QML and works out the number colours from it and the palette in
 * force. apply() stores each new state and signals only the part that differs, limits or levels. A
 * palette change signals the levels too, because the colours depend on both.
 */
#include "alarms/ui/alarm_gauges.h"

#include "alarms/alarm_provider.h"
#include "core/palette_provider.h"
#include "core/provider_scope.h"

#include <utility>

namespace kestrow {

AlarmGauges::AlarmGauges(QObject *parent)
    : QObject(parent)
    , m_colours(&currentPalette())
    , m_palette(followPalette([this](const palette::Palette &next) {
        m_colours = &next;
        emit levelsChanged();
    }))
{
    Registry &registry = ProviderScope::root();
    m_watch = registry.watch(alarmProvider, [this](const AlarmState &state) { apply(state); });
    m_state = registry.read(alarmProvider);
}

QColor AlarmGauges::levelColor(LimitLevel level) const
{
    switch (level) {
    case LimitLevel::Alarm:
        return QColor::fromRgba(m_colours->alarm);
    case LimitLevel::Warning:
        return QColor::fromRgba(m_colours->warning);
    case LimitLevel::Normal:
        break;
    }
    return QColor(Qt::transparent);
}

void AlarmGauges::apply(const AlarmState &state)
{
    // Replaced before the signals go out, so that a binding re-reading its property gets the new
    // values.
    const AlarmState previous = std::exchange(m_state, state);
    if (previous.limits != state.limits)
        emit limitsChanged();
    if (previous.tensionLevel != state.tensionLevel || previous.speedLevel != state.speedLevel)
        emit levelsChanged();
}

} // namespace kestrow
