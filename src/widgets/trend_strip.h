#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "widgets/frame_clock.h"

#include <functional>
#include <memory>

namespace kestrow {

class TrendBuffer;

/// The home page's trend strip: the last two minutes of speed and tension as two lines, each
/// scaled to its gauge's maximum, newest at the right edge. It scrolls every frame by moving
/// its line pieces; only the newest slot's vertices are rewritten.
class TrendStrip : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speedMax READ speedMax WRITE setSpeedMax NOTIFY scaleChanged)
    Q_PROPERTY(double tensionMax READ tensionMax WRITE setTensionMax NOTIFY scaleChanged)
    Q_PROPERTY(QColor speedColor READ speedColor CONSTANT)
    Q_PROPERTY(QColor tensionColor READ tensionColor CONSTANT)

public:
    explicit TrendStrip(QQuickItem *parent = nullptr);

    double speedMax() const { return m_speedMax; }
    void setSpeedMax(double value);
    double tensionMax() const { return m_tensionMax; }
    void setTensionMax(double value);
    static QColor speedColor();
    static QColor tensionColor();

    /// Draws this buffer at this clock's times instead of the display's recorder (benchmarks).
    void setSource(const TrendBuffer *buffer, std::function<qint64()> clock);

signals:
    void scaleChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void onFrame();

    std::unique_ptr<FrameClock> m_frames;
    FrameClock::Subscription m_frameSubscription;
    const TrendBuffer *m_buffer = nullptr;
    std::function<qint64()> m_clock;
    double m_speedMax = 11000;
    double m_tensionMax = 5500;
};

} // namespace kestrow
