#pragma once

#include "alarms/alarm_state.h"
#include "models/banner.h"
#include "providers/registry.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The screens' view of the alarms: their banners in the shared stack (newest first), the 1 Hz
/// flash of unacknowledged alarms, and the gauges' limits and number colours.
class AlarmBanners : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// Each banner: {bannerId, text, warning, unacknowledged}.
    Q_PROPERTY(QVariantList banners READ banners NOTIFY bannersChanged)
    /// False in the dark half of a flash; unacknowledged alarm banners follow it.
    Q_PROPERTY(bool flashOn READ flashOn NOTIFY flashOnChanged)
    Q_PROPERTY(double tensionWarnLimit READ tensionWarnLimit NOTIFY limitsChanged)
    Q_PROPERTY(double tensionAlarmLimit READ tensionAlarmLimit NOTIFY limitsChanged)
    Q_PROPERTY(double speedAlarmLimit READ speedAlarmLimit NOTIFY limitsChanged)
    /// The gauges' number colours; transparent while the value is within its limits.
    Q_PROPERTY(QColor tensionColor READ tensionColor NOTIFY levelsChanged)
    Q_PROPERTY(QColor speedColor READ speedColor NOTIFY levelsChanged)

public:
    static constexpr QRgb kAlarmRed = 0xFFD32F2F;
    static constexpr QRgb kWarningAmber = 0xFFFFA000;

    explicit AlarmBanners(QObject *parent = nullptr);

    QVariantList banners() const { return m_banners; }
    bool flashOn() const { return m_flashOn; }
    double tensionWarnLimit() const { return m_state.limits.tensionWarning; }
    double tensionAlarmLimit() const { return m_state.limits.tensionAlarm; }
    double speedAlarmLimit() const { return m_state.limits.speedAlarm; }
    QColor tensionColor() const { return levelColor(m_state.tensionLevel); }
    QColor speedColor() const { return levelColor(m_state.speedLevel); }

    /// A tap on a banner acknowledges its alarm.
    Q_INVOKABLE void tap(const QString &bannerId);

signals:
    void bannersChanged();
    void flashOnChanged();
    void limitsChanged();
    void levelsChanged();

private:
    static QColor levelColor(LimitLevel level);
    void apply(const AlarmState &state);
    void applyBanners(const BannerList &list);
    void setFlashOn(bool on);

    AlarmState m_state;
    QVariantList m_banners;
    bool m_flashOn = true;
    QTimer m_flash;
    Subscription m_watch;
    Subscription m_bannerWatch;
};

} // namespace kestrow
