/*
 * Draws the opened cast's depth and tension against time as two stacked bands, with limit lines
 * and alarm marks. Changes of cast, series, limits or size go through rebuild, which works out
 * scales, positions and marks, sets m_dirty and asks for a repaint. updatePaintNode then turns
 * that state into vertices in a fixed set of child nodes. A palette change goes round rebuild: it
 * sets m_recolour, and the nodes are made anew, since their colours are set only at creation.
 */
#include "history/ui/cast_plot.h"

#include "core/palette_provider.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

// The children of the plot's root node, bottom to top.
enum Child { WarnLine, AlarmLine, DepthCurve, TensionCurve, WarnMarks, AlarmMarks };

constexpr float kLimitHalfWidth = 1;
constexpr float kMarkHalfWidth = 6;
constexpr float kMarkHeight = 10;

// Starts with no vertices; updatePaintNode allocates them. The ownership flags let the deletion of
// the node free its geometry and material too.
QSGGeometryNode *flatNode(const QColor &color, unsigned int drawingMode)
{
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(drawingMode);
    geometry->setLineWidth(2);
    auto *material = new QSGFlatColorMaterial;
    material->setColor(color);
    auto *node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setMaterial(material);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

// The index is right only while the children are appended in the order of Child.
QSGGeometryNode *child(QSGNode *root, Child which)
{
    return static_cast<QSGGeometryNode *>(root->childAtIndex(which));
}

// A band kLimitHalfWidth either side of y across the plot: a filled strip, since not every
// backend draws wide lines.
void setLimitLine(QSGGeometryNode *node, double y, double width)
{
    QSGGeometry *geometry = node->geometry();
    const bool shown = std::isfinite(y);
    // A y that is not finite means no line: zero vertices empty the strip while its node stays in
    // place, so the other children keep their index.
    geometry->allocate(shown ? 4 : 0);
    if (shown) {
        QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
        const auto top = static_cast<float>(y) - kLimitHalfWidth;
        const auto bottom = static_cast<float>(y) + kLimitHalfWidth;
        const auto right = static_cast<float>(width);
        v[0].set(0, top);
        v[1].set(right, top);
        v[2].set(0, bottom);
        v[3].set(right, bottom);
    }
    node->markDirty(QSGNode::DirtyGeometry);
}

} // namespace

CastPlotBands castPlotBands(double height)
{
    // A height below the gap leaves both bands empty rather than negative. Otherwise each gets
    // half the rest: 100 usable gives 50 for depth, then the gap, then 50 for tension.
    const double usable = std::max(0.0, height - kCastPlotBandGap);
    CastPlotBands bands;
    bands.depthTop = 0;
    bands.depthHeight = usable / 2;
    bands.tensionTop = bands.depthHeight + kCastPlotBandGap;
    bands.tensionHeight = usable - bands.depthHeight;
    return bands;
}

CastPlot::CastPlot(QQuickItem *parent)
    : QQuickItem(parent)
    , m_colours(&currentPalette())
    , m_palette(followPalette([this](const palette::Palette &next) {
        m_colours = &next;
        m_recolour = true;
        // New nodes start empty, so they must also be filled again, not just recoloured.
        m_dirty = true;
        update();
        emit paletteChanged();
    }))
{
    setFlag(ItemHasContents);
    // A mark at x = 0 reaches from -6 to 6; clipping cuts the part outside the item.
    setClip(true);
}

void CastPlot::setCast(CastList *cast)
{
    if (cast == m_cast)
        return;
    if (m_cast)
        disconnect(m_cast, nullptr, this, nullptr);
    m_cast = cast;
    if (m_cast)
        connect(m_cast, &CastList::openedChanged, this, &CastPlot::rebuild);
    rebuild();
    emit castChanged();
}

QColor CastPlot::depthColor() const
{
    return QColor::fromRgba(m_colours->speed);
}

QColor CastPlot::tensionColor() const
{
    return QColor::fromRgba(m_colours->tension);
}

void CastPlot::setTensionWarnLimit(double limit)
{
    if (limit == m_warnLimit)
        return;
    m_warnLimit = limit;
    rebuild();
}

void CastPlot::setTensionAlarmLimit(double limit)
{
    if (limit == m_alarmLimit)
        return;
    m_alarmLimit = limit;
    rebuild();
}

QList<qreal> CastPlot::alarmMarkXs() const
{
    QList<qreal> xs;
    for (const Mark &mark : m_marks)
        xs.append(mark.x);
    return xs;
}

void CastPlot::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        rebuild();
}

double CastPlot::xOf(std::int64_t ms) const
{
    // Needs m_cast, so callers get here only when m_hasData holds. The time is scaled over the
    // series' own span: at a width of 400, 2500 ms into a cast of 10000 ms gives 100. A cast
    // without length gives 0, which avoids a division by zero.
    const CastSummary &cast = m_cast->series().cast;
    const std::int64_t end = cast.endMs.value_or(cast.lastFrameMs);
    if (end <= cast.startMs)
        return 0;
    return width() * static_cast<double>(ms - cast.startMs) /
           static_cast<double>(end - cast.startMs);
}

double CastPlot::limitY(double limit) const
{
    // NaN stands for no line, and setLimitLine takes it as such. The test limit > 0 is false for
    // NaN as well, so a NaN limit ends here.
    if (!m_hasData || !(limit > 0) || !std::isfinite(limit))
        return std::numeric_limits<double>::quiet_NaN();
    return m_bands.tensionY(limit, m_tensionScale);
}

void CastPlot::rebuild()
{
    m_hasData = m_cast && !m_cast->series().columns.empty() && width() > 0;
    // Bands and scales come first, since the limit lines and peak points below are computed from
    // them.
    m_bands = castPlotBands(height());
    if (m_hasData) {
        const CastSummary &cast = m_cast->series().cast;
        m_depthScale = roundScale(cast.maxDepth);
        // The scale reaches the limits, so their lines are always on the plot.
        double tensionTop = cast.maxTension;
        // With a peak of 730 and limits of 800 and 1200, the top is 1200 and the scale 2000.
        for (const double limit : {m_warnLimit, m_alarmLimit}) {
            if (std::isfinite(limit))
                tensionTop = std::max(tensionTop, limit);
        }
        m_tensionScale = roundScale(tensionTop);
        m_maxDepthPoint = {xOf(cast.maxDepthMs), m_bands.depthY(cast.maxDepth, m_depthScale)};
        m_maxTensionPoint = {xOf(cast.maxTensionMs),
                             m_bands.tensionY(cast.maxTension, m_tensionScale)};
    }
    m_warnLineY = limitY(m_warnLimit);
    m_alarmLineY = limitY(m_alarmLimit);
    m_marks.clear();
    if (m_hasData) {
        for (const CastAlarmMark &mark : m_cast->alarmMarks()) {
            const double x = xOf(mark.utcMs);
            // Alarms are read for the span held in the cast list, while the series carries its
            // own; a mark outside the series' span is left out.
            if (x >= 0 && x <= width())
                m_marks.push_back({x, mark.warning});
        }
    }
    m_dirty = true;
    update();
    emit plotChanged();
}

// With a threaded render loop, Qt calls this on the render thread while the GUI thread is blocked,
// so the members that rebuild sets are read without a lock.
QSGNode *CastPlot::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGNode *root = old;
    if (root && m_recolour) {
        delete root;
        root = nullptr;
    }
    m_recolour = false;
    if (!root) {
        root = new QSGNode;
        const QColor amber = QColor::fromRgba(m_colours->warning);
        const QColor red = QColor::fromRgba(m_colours->alarm);
        root->appendChildNode(flatNode(amber, QSGGeometry::DrawTriangleStrip));
        root->appendChildNode(flatNode(red, QSGGeometry::DrawTriangleStrip));
        root->appendChildNode(flatNode(depthColor(), QSGGeometry::DrawLineStrip));
        root->appendChildNode(flatNode(tensionColor(), QSGGeometry::DrawLineStrip));
        root->appendChildNode(flatNode(amber, QSGGeometry::DrawTriangles));
        root->appendChildNode(flatNode(red, QSGGeometry::DrawTriangles));
    }
    if (!m_dirty)
        return root;
    m_dirty = false;

    static const std::vector<SeriesColumn> none;
    const std::vector<SeriesColumn> &columns = m_hasData ? m_cast->series().columns : none;
    for (int line = 0; line < 2; ++line) {
        auto *node = child(root, line == 0 ? DepthCurve : TensionCurve);
        QSGGeometry *geometry = node->geometry();
        const int vertices = static_cast<int>(2 * columns.size());
        // Two vertices per column, so 300 columns need 600. Memory is taken anew only when that
        // number changes; the values are written either way.
        if (geometry->vertexCount() != vertices)
            geometry->allocate(vertices);
        QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
        const auto y = [&](double value) {
            return static_cast<float>(line == 0 ? m_bands.depthY(value, m_depthScale)
                                                : m_bands.tensionY(value, m_tensionScale));
        };
        for (const SeriesColumn &c : columns) {
            const auto x = static_cast<float>(xOf((c.fromMs + c.toMs) / 2));
            // Both extremes of the column: the line passes through every peak.
            (v++)->set(x, y(line == 0 ? c.depthMin : c.tensionMin));
            (v++)->set(x, y(line == 0 ? c.depthMax : c.tensionMax));
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }

    setLimitLine(child(root, WarnLine), m_warnLineY, width());
    setLimitLine(child(root, AlarmLine), m_alarmLineY, width());
    for (const bool warning : {true, false}) {
        QSGGeometryNode *node = child(root, warning ? WarnMarks : AlarmMarks);
        // A node has one colour, hence one pass for each kind. The count uses the same test as the
        // loop below, so two warnings get exactly the 6 vertices written.
        const auto count = std::count_if(m_marks.begin(), m_marks.end(),
                                         [&](const Mark &m) { return m.warning == warning; });
        node->geometry()->allocate(static_cast<int>(3 * count));
        QSGGeometry::Point2D *v = node->geometry()->vertexDataAsPoint2D();
        for (const Mark &mark : m_marks) {
            if (mark.warning != warning)
                continue;
            // A small triangle hanging from the top edge, pointing at the moment.
            const auto x = static_cast<float>(mark.x);
            (v++)->set(x - kMarkHalfWidth, 0);
            (v++)->set(x + kMarkHalfWidth, 0);
            (v++)->set(x, kMarkHeight);
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return root;
}

} // namespace kestrow
