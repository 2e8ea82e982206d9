/*
 * Turns a set of limits into standing caution banners, one for each of three alarms whose limit is
 * not above zero. apply() compares the new limits with those last applied, so banners change only
 * for alarms that went off or came on. The first call settles all three.
 */
#include "alarms/alarms_off_notice.h"

#include "alarms/alarm_state.h"
#include "core/banner_provider.h"

namespace kestrow {

QString alarmOffText(AlarmId id)
{
    switch (id) {
    case AlarmId::TensionAlarm:
        return QStringLiteral("张力报警已关闭");
    case AlarmId::SpeedAlarm:
        return QStringLiteral("速度报警已关闭");
    case AlarmId::Slack:
        return QStringLiteral("松绳报警已关闭");
    case AlarmId::TensionWarning:
    case AlarmId::Link:
    case AlarmId::WireEnd: // follows the wire in use; never switched off by hand
    case AlarmId::WireEndWarning:
        break;
    }
    return {};
}

void AlarmsOffNotice::apply(const AlarmLimits &limits)
{
    if (m_shown == limits)
        return;
    for (const AlarmId id : {AlarmId::TensionAlarm, AlarmId::SpeedAlarm, AlarmId::Slack}) {
        const QString bannerId = QStringLiteral("alarm-off:") + alarmKey(id);
        // Tested as not above zero, so a NaN limit counts as off as well.
        const bool off = !(alarmLimit(limits, id) > 0);
        const bool wasOff = m_shown && !(alarmLimit(*m_shown, id) > 0);
        if (m_shown && off == wasOff)
            continue;
        if (!off) {
            m_banners.hide(bannerId);
            continue;
        }
        Banner banner;
        banner.id = bannerId;
        banner.text = alarmOffText(id);
        banner.order = bannerOrder::standing;
        banner.kind = BannerKind::Caution;
        m_banners.show(std::move(banner));
    }
    // Stored last: the loop needs the old limits in m_shown.
    m_shown = limits;
}

} // namespace kestrow
