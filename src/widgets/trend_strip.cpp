/*
 * Feeds the strip's scene node from a trend buffer and a clock, and keeps it repainting while the
 * item is in a window. Each frame callback asks for a repaint and for the next frame, so the cycle
 * sustains itself once started. The repaint hands buffer, time, size and both scales to the node,
 * which does the drawing.
 */
#include "widgets/trend_strip.h"

#include "providers/provider_scope.h"
#include "providers/trend_provider.h"
#include "widgets/trend_strip_node.h"

namespace kestrow {

TrendStrip::TrendStrip(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents);
    // The chunks reach past both edges of the item; clipping cuts them off there.
    setClip(true);
}

void TrendStrip::setSpeedMax(double value)
{
    if (value == m_speedMax)
        return;
    m_speedMax = value;
    update();
    emit scaleChanged();
}

void TrendStrip::setTensionMax(double value)
{
    if (value == m_tensionMax)
        return;
    m_tensionMax = value;
    update();
    emit scaleChanged();
}

QColor TrendStrip::speedColor()
{
    return QColor(0xFF448AFF);
}

QColor TrendStrip::tensionColor()
{
    return QColor(0xFFE65100);
}

void TrendStrip::setSource(const TrendBuffer *buffer, std::function<qint64()> clock)
{
    m_buffer = buffer;
    m_clock = std::move(clock);
    update();
}

void TrendStrip::componentComplete()
{
    QQuickItem::componentComplete();
    // A source set before completion wins over the recorder.
    if (m_buffer)
        return;
    // The recorder lives for the whole run, so the strip is full whenever the page comes back.
    const TrendRecorder &recorder = ProviderScope::root().read(trendProvider);
    setSource(&recorder.buffer(), [&recorder] { return recorder.nowMs(); });
}

QSGNode *TrendStrip::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<TrendStripNode *>(old);
    if (!node)
        node = new TrendStripNode(speedColor(), tensionColor());
    // Without a source or an area the node is kept as it was last drawn; m_clock is called only
    // once a buffer is set.
    if (m_buffer && width() > 0 && height() > 0) {
        node->update(*m_buffer, m_clock(), size(), static_cast<float>(m_speedMax),
                     static_cast<float>(m_tensionMax));
    }
    return node;
}

void TrendStrip::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        // The subscription goes before the clock it was made on, and both are rebuilt because
        // frames belong to one window. With no new window the cycle stays stopped.
        m_frameSubscription = {};
        m_frames.reset();
        if (value.window) {
            m_frames = std::make_unique<WindowFrameClock>(value.window);
            m_frameSubscription = m_frames->subscribe([this](qint64) { onFrame(); });
            m_frames->requestFrame();
        }
    }
    QQuickItem::itemChange(change, value);
}

void TrendStrip::onFrame()
{
    // Time moves the lines on even when no frame arrives: draw at every frame of the display.
    update();
    m_frames->requestFrame();
}

} // namespace kestrow
