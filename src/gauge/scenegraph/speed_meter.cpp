#include "gauge/scenegraph/speed_meter.h"

#include "core/palette_provider.h"
#include "core/ui/frame_clock.h"
#include "gauge/gauge_geometry.h"
#include "gauge/scenegraph/speed_meter_scene.h"
#include "gauge/speed_meter_state.h"

#include <QQuickWindow>

#include <cmath>
#include <limits>

namespace kestrow {

Speedometer::Speedometer(QQuickItem *parent)
    : QQuickItem(parent)
    , m_state(std::make_unique<detail::SpeedometerState>(
          detail::SpeedometerState::Hooks{[this] { ensureSetUp(); }, [this] { repaintIfMoved(); }}))
{
    setFlag(ItemHasContents);
    m_requestedValue = displayedValue();
    m_look.palette = &currentPalette();
    m_palette = followPalette([this](const palette::Palette &next) {
        m_look.palette = &next;
        repaint();
    });
}

Speedometer::~Speedometer() = default;

void Speedometer::setSpeed(double speed)
{
    // Numeric equality: 0.0 equals -0.0, and NaN is never equal, so it restarts a run.
    if (m_speed == speed)
        return;
    const bool wasOverRange = overRange();
    m_speed = speed;
    if (overRange() != wasOverRange) {
        repaint(); // the dial shows or drops "超量程" at once
        emit overRangeChanged();
    } else if (overRange()) {
        repaint(); // the true value changed while the needle rests at the end
    }
    if (m_state->isSetUp())
        m_state->update(gauge::clampToScale(speed, m_maxValue));
    // A run draws on its clock's frames, the first one included: a value that comes between
    // two frames waits for the next, and asks for no frame of its own. A gauge not yet placed
    // shows the value itself.
    if (!m_state->isSetUp() || !m_state->hasFrameClock())
        repaintIfMoved();
    emit speedChanged();
}

void Speedometer::setMaxValue(double maxValue)
{
    if (m_maxValue == maxValue)
        return;
    const bool wasOverRange = overRange();
    m_maxValue = maxValue;
    if (overRange() != wasOverRange)
        emit overRangeChanged();
    repaint(); // rescales needle, arc and labels at once; no run
    emit maxValueChanged();
}

void Speedometer::setGaugeSize(double size)
{
    if (m_size == size)
        return;
    m_size = size;
    setImplicitSize(size, size);
    repaint();
    emit sizeChanged();
}

void Speedometer::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    repaint();
    emit labelChanged();
}

void Speedometer::setStale(bool stale)
{
    if (m_look.stale == stale)
        return;
    m_look.stale = stale;
    repaint();
    emit staleChanged();
}

void Speedometer::setPeakValue(double value)
{
    // Bit for bit: NaN (no mark) is kept once set, and a change from or to NaN repaints.
    if (m_look.peakValue == value || (std::isnan(m_look.peakValue) && std::isnan(value)))
        return;
    m_look.peakValue = value;
    repaint();
    emit peakValueChanged();
}

void Speedometer::setWarnLimit(double limit)
{
    if (m_look.warnLimit == limit)
        return;
    m_look.warnLimit = limit;
    repaint();
    emit limitsChanged();
}

void Speedometer::setMarkValue(double value)
{
    if (m_look.markValue == value)
        return;
    m_look.markValue = value;
    repaint();
    emit limitsChanged();
}

void Speedometer::setAlarmLimit(double limit)
{
    if (m_look.alarmLimit == limit)
        return;
    m_look.alarmLimit = limit;
    repaint();
    emit limitsChanged();
}

void Speedometer::setValueColor(const QColor &color)
{
    if (m_look.valueColor == color)
        return;
    m_look.valueColor = color;
    repaint();
    emit valueColorChanged();
}

QSGNode *Speedometer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    ensureSetUp();
    if (width() <= 0 || height() <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    ++m_paintCount;
    auto *scene = old ? static_cast<detail::SpeedometerScene *>(old) : new detail::SpeedometerScene;
    detail::SpeedometerFrame frame;
    frame.value = displayedValue();
    frame.maxValue = m_maxValue;
    frame.label = m_label;
    frame.size = QSizeF(width(), height());
    frame.look = m_look;
    frame.look.overRangeValue = overRangeValue();
    frame.devicePixelRatio = window()->effectiveDevicePixelRatio();
    scene->update(frame, *window());
    m_textureUploads = scene->textureUploads();
    return scene;
}

void Speedometer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void Speedometer::setFrameClock(std::shared_ptr<FrameClock> clock)
{
    m_clockInjected = clock != nullptr;
    m_state->setFrameClock(std::move(clock));
}

double Speedometer::displayedValue() const
{
    return m_state->isSetUp() ? m_state->value() : gauge::clampToScale(m_speed, m_maxValue);
}

double Speedometer::displaySpeed() const
{
    return m_state->isSetUp() ? m_state->displaySpeed() : gauge::clampToScale(m_speed, m_maxValue);
}

double Speedometer::overRangeValue() const
{
    return overRange() ? m_speed : std::numeric_limits<double>::quiet_NaN();
}

QString Speedometer::numberText() const
{
    return gauge::valueText(overRange() ? m_speed : displayedValue());
}

bool Speedometer::isRunning() const
{
    return m_state->isRunning();
}

void Speedometer::classBegin()
{
    QQuickItem::classBegin();
    m_constructingFromQml = true;
}

void Speedometer::componentComplete()
{
    QQuickItem::componentComplete();
    m_constructingFromQml = false;
    ensureSetUp(); // every initial property is in: this is the gauge's first value
}

void Speedometer::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange && !m_clockInjected) {
        m_state->setFrameClock(WindowFrameClock::of(value.window));
    }
    if (change == ItemDevicePixelRatioHasChanged)
        repaint();
    QQuickItem::itemChange(change, value);
}

void Speedometer::ensureSetUp()
{
    // QML sets the initial properties one by one after classBegin(); only the complete set
    // is the gauge's first value. An item made in C++ is placed by its first frame or paint.
    if (m_state->isSetUp() || m_constructingFromQml)
        return;
    m_state->setUp(gauge::clampToScale(m_speed, m_maxValue));
}

void Speedometer::repaint()
{
    m_requestedValue = displayedValue();
    update();
}

void Speedometer::repaintIfMoved()
{
    // Compared bit for bit in effect: a NaN never reaches here, the clamp removes it.
    if (displayedValue() != m_requestedValue)
        repaint();
}

} // namespace kestrow
