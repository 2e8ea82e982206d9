#pragma once

#include "alarms/alarm_state.h"
#include "core/palette.h"
#include "core/registry.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The gauges' view of the alarms: their limits (the scale's bands) and the colour of their
/// numbers, in the look in force. The alarms' banners are in the shared banner stack.
class AlarmGauges : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double tensionWarnLimit READ tensionWarnLimit NOTIFY limitsChanged)
    Q_PROPERTY(double tensionAlarmLimit READ tensionAlarmLimit NOTIFY limitsChanged)
    Q_PROPERTY(double speedAlarmLimit READ speedAlarmLimit NOTIFY limitsChanged)
    /// The gauges' number colours; transparent while the value is within its limits.
    Q_PROPERTY(QColor tensionColor READ tensionColor NOTIFY levelsChanged)
    Q_PROPERTY(QColor speedColor READ speedColor NOTIFY levelsChanged)

public:
    explicit AlarmGauges(QObject *parent = nullptr);

    double tensionWarnLimit() const { return m_state.limits.tensionWarning; }
    double tensionAlarmLimit() const { return m_state.limits.tensionAlarm; }
    double speedAlarmLimit() const { return m_state.limits.speedAlarm; }
    QColor tensionColor() const { return levelColor(m_state.tensionLevel); }
    QColor speedColor() const { return levelColor(m_state.speedLevel); }

signals:
    void limitsChanged();
    void levelsChanged();

private:
    QColor levelColor(LimitLevel level) const;
    void apply(const AlarmState &state);

    AlarmState m_state;
    Subscription m_watch;
    const palette::Palette *m_colours;
    Subscription m_palette;
};

} // namespace kestrow
