/*
 * Joins two watched states into what the screens show: the alarm state gives limits and levels,
 * the banner list gives the banners and the flash. Each handler compares new with old and emits
 * just the signals whose values differ. One timer drives the flash, so unacknowledged banners go
 * dark and light together.
 */
#include "alarms/alarm_banners.h"

#include "alarms/alarm_provider.h"
#include "providers/banner_provider.h"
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
    m_bannerWatch =
        registry.watch(bannerProvider, [this](const BannerList &list) { applyBanners(list); });
    // Both are applied once by hand, so that the properties are filled before the first change
    // arrives.
    apply(registry.read(alarmProvider));
    applyBanners(registry.read(bannerProvider));
}

void AlarmBanners::tap(const QString &bannerId)
{
    ProviderScope::root().notifier(bannerProvider).tap(bannerId);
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
    // m_state is replaced before the signals go out, because QML reads the getters while handling
    // them.
    const AlarmState previous = std::exchange(m_state, state);
    if (previous.limits != state.limits)
        emit limitsChanged();
    if (previous.tensionLevel != state.tensionLevel || previous.speedLevel != state.speedLevel)
        emit levelsChanged();
}

void AlarmBanners::applyBanners(const BannerList &list)
{
    QVariantList banners;
    bool flashing = false;
    for (const Banner &banner : list.banners()) {
        // The list is shared with banners of other kinds, which are left out here.
        if (banner.order != bannerOrder::alarm)
            continue;
        const bool warning = banner.id.endsWith(alarmKey(AlarmId::TensionWarning));
        banners.append(QVariantMap{{QStringLiteral("bannerId"), banner.id},
                                   {QStringLiteral("text"), banner.text},
                                   {QStringLiteral("warning"), warning},
                                   {QStringLiteral("unacknowledged"), banner.flashing}});
        flashing = flashing || banner.flashing;
    }
    // Has to be compared before m_banners is replaced below.
    const bool newlyRaised = banners.size() > m_banners.size();
    if (banners != m_banners) {
        m_banners = std::move(banners);
        emit bannersChanged();
    }
    if (flashing && (!m_flash.isActive() || newlyRaised)) {
        // A new alarm shows lit at once, then flashes.
        setFlashOn(true);
        m_flash.start();
    } else if (!flashing && m_flash.isActive()) {
        // Ends lit whichever half the flash was in, so a banner still on the stack does not stay
        // dark.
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
