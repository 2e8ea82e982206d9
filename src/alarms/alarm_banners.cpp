#include "alarms/alarm_banners.h"

#include "alarms/alarm_provider.h"
#include "providers/provider_scope.h"

#include <QVariantMap>

#include <algorithm>

namespace kestrow {

AlarmBanners::AlarmBanners(QObject *parent)
    : QObject(parent)
{
    m_flash.setInterval(500); // half a period of the 1 Hz flash
    connect(&m_flash, &QTimer::timeout, this, [this] { setFlashOn(!m_flashOn); });
    Registry &registry = ProviderScope::root();
    m_watch = registry.watch(alarmProvider, [this](const AlarmState &state) { apply(state); });
    apply(registry.read(alarmProvider));
}

void AlarmBanners::acknowledge(int alarmId)
{
    if (alarmId < 0 || alarmId >= kAlarmCount)
        return;
    ProviderScope::root().notifier(alarmProvider).acknowledge(static_cast<AlarmId>(alarmId));
}

QColor AlarmBanners::levelColor(LimitLevel level)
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

void AlarmBanners::apply(const AlarmState &state)
{
    const AlarmState previous = std::exchange(m_state, state);
    if (previous.limits != state.limits)
        emit limitsChanged();
    if (previous.tensionLevel != state.tensionLevel || previous.speedLevel != state.speedLevel)
        emit levelsChanged();
    if (previous.active != state.active) {
        QVariantList banners;
        for (const ActiveAlarm &alarm : state.active) {
            banners.append(
                QVariantMap{{QStringLiteral("alarmId"), static_cast<int>(alarm.id)},
                            {QStringLiteral("text"), alarmBannerText(alarm)},
                            {QStringLiteral("warning"), alarm.isWarning()},
                            {QStringLiteral("unacknowledged"),
                             alarm.phase == AlarmPhase::Unacknowledged && !alarm.isWarning()}});
        }
        m_banners = std::move(banners);
        emit bannersChanged();
    }
    const bool flashing = std::any_of(state.active.begin(), state.active.end(), [](const auto &a) {
        return a.phase == AlarmPhase::Unacknowledged && !a.isWarning();
    });
    const bool newlyRaised = state.active.size() > previous.active.size();
    if (flashing && (!m_flash.isActive() || newlyRaised)) {
        // A new alarm shows lit at once, then flashes.
        setFlashOn(true);
        m_flash.start();
    } else if (!flashing && m_flash.isActive()) {
        m_flash.stop();
        setFlashOn(true);
    }
}

void AlarmBanners::setFlashOn(bool on)
{
    if (on == m_flashOn)
        return;
    m_flashOn = on;
    emit flashOnChanged();
}

} // namespace kestrow
