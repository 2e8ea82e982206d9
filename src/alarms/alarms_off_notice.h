#pragma once

#include "alarms/alarm_evaluator.h"

#include <QString>

#include <optional>

namespace kestrow {

class BannerNotifier;

/// The notice an alarm shows while it is switched off (its limit 0): "张力报警已关闭",
/// "速度报警已关闭", "松绳报警已关闭"; empty for the warning and the link, which have none.
QString alarmOffText(AlarmId id);

/// One amber notice in the banner stack per alarm that is switched off, so that no page hides
/// that an alarm will not sound. Given the limits in force after every change.
class AlarmsOffNotice {
public:
    explicit AlarmsOffNotice(BannerNotifier &banners)
        : m_banners(banners)
    {}

    void apply(const AlarmLimits &limits);

private:
    BannerNotifier &m_banners;
    std::optional<AlarmLimits> m_shown; // the limits the banners show
};

} // namespace kestrow
