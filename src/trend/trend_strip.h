#pragma once

#include "core/palette.h"
#include "core/registry.h"
#include "core/ui/frame_clock.h"

#include <QColor>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace kestrow {

class TrendBuffer;

/// The home page's trend strip: the last two minutes of speed and tension as two lines, each
/// scaled to its gauge's maximum, newest at the right edge. It looks at the buffer once a slot
/// (100 ms) and asks for a frame only when the lines have something new to show: the newest
/// slot grew, or a new slot began while a change is still in view. Level lines ask for none.
class TrendStrip : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speedMax READ speedMax WRITE setSpeedMax NOTIFY scaleChanged)
    Q_PROPERTY(double tensionMax READ tensionMax WRITE setTensionMax NOTIFY scaleChanged)
    Q_PROPERTY(QColor speedColor READ speedColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor tensionColor READ tensionColor NOTIFY paletteChanged)

public:
    explicit TrendStrip(QQuickItem *parent = nullptr);

    double speedMax() const { return m_speedMax; }
    void setSpeedMax(double value);
    double tensionMax() const { return m_tensionMax; }
    void setTensionMax(double value);
    QColor speedColor() const;
    QColor tensionColor() const;

    /// Draws this buffer at this clock's times instead of the display's recorder (benchmarks).
    void setSource(const TrendBuffer *buffer, std::function<qint64()> clock);
    /// How many times the strip's lines were brought up to date for a frame.
    int paintCount() const { return m_paintCount; }

signals:
    void scaleChanged();
    void paletteChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void onTick();

    QTimer m_ticks;
    const TrendBuffer *m_buffer = nullptr;
    // What the scene shows; written while the scene graph syncs, with this thread waiting.
    qint64 m_drawnSlot = 0;
    quint64 m_drawnRevision = 0;
    std::function<qint64()> m_clock;
    double m_speedMax = 11000;
    double m_tensionMax = 5500;
    int m_paintCount = 0;
    const palette::Palette *m_colours;
    bool m_recolour = false; // the lines' node is made again in the new look
    Subscription m_palette;
    PacedUpdate m_slotRepaint{[this] { update(); }}; // drawn in the gauges' frame
};

} // namespace kestrow
