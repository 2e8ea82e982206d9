/*
 * Decides when the strip is painted and hands the buffer to its scene graph node. While the item
 * is in a window, a timer calls onTick, which compares the buffer with the slot and revision noted
 * at the last paint and requests a paced repaint if they differ. updatePaintNode then brings the
 * node up to date and notes what it drew, which quiets the ticks until something new arrives.
 * Changes of scale, size, source or palette call update() directly.
 */
#include "trend/trend_strip.h"

#include "core/palette_provider.h"
#include "core/provider_scope.h"
#include "trend/trend_buffer.h"
#include "trend/trend_provider.h"
#include "trend/trend_strip_node.h"

namespace kestrow {

TrendStrip::TrendStrip(QQuickItem *parent)
    : QQuickItem(parent)
    , m_colours(&currentPalette())
    , m_palette(followPalette([this](const palette::Palette &next) {
        m_colours = &next;
        // The node takes its colours only when constructed, so the next paint has to replace it.
        m_recolour = true;
        update();
        emit paletteChanged();
    }))
{
    setFlag(ItemHasContents);
    // The node parks unused segments at (-100, -100) and starts its lines just left of the strip;
    // without clipping both could show.
    setClip(true);
    m_ticks.setInterval(static_cast<int>(TrendBuffer::kSlotMs));
    m_ticks.setTimerType(Qt::PreciseTimer);
    connect(&m_ticks, &QTimer::timeout, this, &TrendStrip::onTick);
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

QColor TrendStrip::speedColor() const
{
    return QColor::fromRgba(m_colours->speed);
}

QColor TrendStrip::tensionColor() const
{
    return QColor::fromRgba(m_colours->tension);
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
    // A source set before completion stays in place.
    if (m_buffer)
        return;
    // The recorder lives for the whole run, so the strip is full whenever the page comes back.
    const TrendRecorder &recorder = ProviderScope::root().read(trendProvider);
    setSource(&recorder.buffer(), [&recorder] { return recorder.nowMs(); });
}

QSGNode *TrendStrip::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    ++m_paintCount;
    auto *node = static_cast<TrendStripNode *>(old);
    if (node && m_recolour) {
        delete node;
        node = nullptr;
    }
    m_recolour = false;
    if (!node)
        node = new TrendStripNode(speedColor(), tensionColor());
    if (m_buffer && width() > 0 && height() > 0) {
        const qint64 now = m_clock();
        node->update(*m_buffer, now, size(), static_cast<float>(m_speedMax),
                     static_cast<float>(m_tensionMax));
        m_drawnSlot = TrendBuffer::slotOf(now);
        m_drawnRevision = m_buffer->revision();
    }
    return node;
}

void TrendStrip::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        m_slotRepaint.setClock(WindowFrameClock::of(value.window));
        if (value.window)
            m_ticks.start();
        else
            m_ticks.stop();
    }
    QQuickItem::itemChange(change, value);
}

void TrendStrip::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void TrendStrip::onTick()
{
    if (!m_buffer)
        return;
    const qint64 slot = TrendBuffer::slotOf(m_clock());
    const bool grew = m_buffer->revision() != m_drawnRevision;
    // The extra slot allows one last repaint without the change. With 1200 slots shown, a change
    // in slot 3799 still counts at slot 5000, where the lines start at 3800, but not at 5001.
    const bool changeInView =
        m_buffer->lastChangeSlot(slot) >= slot - TrendStripNode::kShownSlots - 1;
    if (grew || (slot != m_drawnSlot && changeInView))
        m_slotRepaint.request();
}

} // namespace kestrow
