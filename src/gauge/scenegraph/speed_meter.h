#pragma once

#include "core/registry.h"
#include "gauge/speed_meter_look.h"

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrow {

class FrameClock;

namespace detail {
class SpeedometerState;
} // namespace detail

/// The dial gauge: shows `speed` clamped to 0 to `maxValue` on a 270 degree scale, moving the
/// needle, arc and number to each new value in an 800 ms ease-out run that starts from the value
/// shown at that moment. A new gauge shows its first value at once.
class Speedometer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged REQUIRED)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue NOTIFY maxValueChanged REQUIRED)
    // C++ names differ from QQuickItem's size()/setSize(QSizeF), which they would hide.
    Q_PROPERTY(double size READ gaugeSize WRITE setGaugeSize NOTIFY sizeChanged REQUIRED)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged REQUIRED)
    // Optional additions to the look; the defaults add nothing.
    Q_PROPERTY(bool stale READ stale WRITE setStale NOTIFY staleChanged)
    Q_PROPERTY(double peakValue READ peakValue WRITE setPeakValue NOTIFY peakValueChanged)
    Q_PROPERTY(double warnLimit READ warnLimit WRITE setWarnLimit NOTIFY limitsChanged)
    Q_PROPERTY(double alarmLimit READ alarmLimit WRITE setAlarmLimit NOTIFY limitsChanged)
    Q_PROPERTY(double markValue READ markValue WRITE setMarkValue NOTIFY limitsChanged)
    Q_PROPERTY(QColor valueColor READ valueColor WRITE setValueColor NOTIFY valueColorChanged)
    // True while the mark under the label shows.
    Q_PROPERTY(bool overRange READ overRange NOTIFY overRangeChanged)

public:
    explicit Speedometer(QQuickItem *parent = nullptr);
    ~Speedometer() override;

    double speed() const { return m_speed; }
    void setSpeed(double speed);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue);
    double gaugeSize() const { return m_size; }
    void setGaugeSize(double size);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    /// While true, every coloured element is grey: the values shown are not live.
    bool stale() const { return m_look.stale; }
    void setStale(bool stale);
    /// A mark on the dial at this value; NaN for none.
    double peakValue() const { return m_look.peakValue; }
    void setPeakValue(double value);
    /// An amber band from warnLimit to alarmLimit and a red one from alarmLimit to the end of
    /// the scale; a limit of 0 draws no band.
    double warnLimit() const { return m_look.warnLimit; }
    void setWarnLimit(double limit);
    double alarmLimit() const { return m_look.alarmLimit; }
    void setAlarmLimit(double limit);
    /// A tick across the scale at this value (the wire's safe working load); 0 for none.
    double markValue() const { return m_look.markValue; }
    void setMarkValue(double value);
    /// The value number's colour; transparent for the normal one.
    QColor valueColor() const { return m_look.valueColor; }
    void setValueColor(const QColor &color);

    /// The value is past the scale's end: the needle rests there, the number shows the value
    /// and "超量程" shows under the unit label.
    bool overRange() const { return m_speed > m_maxValue; }
    /// The number as drawn now: the needle's value, or the true one while past the end.
    QString numberText() const;

    /// Takes frames from this clock from now on instead of the window's (tests, rendering).
    void setFrameClock(std::shared_ptr<FrameClock> clock);

    /// The value drawn now: the animated value of a run, else the settled one.
    double displayedValue() const;
    /// The end of the last completed run (before the gauge is placed: its clamped value).
    double displaySpeed() const;
    bool isRunning() const;
    /// How many times the gauge's picture was brought up to date for a frame.
    int paintCount() const { return m_paintCount; }
    /// How many textures the gauge has made so far (none while only its value moves).
    int textureUploads() const { return m_textureUploads; }

signals:
    void speedChanged();
    void maxValueChanged();
    void sizeChanged();
    void labelChanged();
    void staleChanged();
    void peakValueChanged();
    void limitsChanged();
    void valueColorChanged();
    void overRangeChanged();

protected:
    void classBegin() override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    void ensureSetUp();
    void repaint();
    void repaintIfMoved();
    double overRangeValue() const;

    double m_speed = 0.0;
    double m_maxValue = 1.0;
    double m_size = 0.0;
    QString m_label;
    detail::SpeedometerLook m_look;
    bool m_clockInjected = false;
    bool m_constructingFromQml = false;
    int m_paintCount = 0;
    int m_textureUploads = 0;
    double m_requestedValue = 0.0; // the value of the last repaint asked for
    std::unique_ptr<detail::SpeedometerState> m_state;
    Subscription m_palette; // a new look repaints the dial once
};

} // namespace kestrow
