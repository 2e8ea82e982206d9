#include "history/ui/cast_plot.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>
#include <array>

namespace kestrow {
namespace {

QSGGeometryNode *lineNode(const QColor &color)
{
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawLineStrip);
    geometry->setLineWidth(2);
    auto *material = new QSGFlatColorMaterial;
    material->setColor(color);
    auto *node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setMaterial(material);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

} // namespace

CastPlot::CastPlot(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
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

QColor CastPlot::depthColor()
{
    return QColor(0xFF448AFF);
}

QColor CastPlot::tensionColor()
{
    return QColor(0xFFE65100);
}

void CastPlot::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        rebuild();
}

double CastPlot::xOf(std::int64_t ms) const
{
    const CastSummary &cast = m_cast->series().cast;
    const std::int64_t end = cast.endMs.value_or(cast.lastFrameMs);
    if (end <= cast.startMs)
        return 0;
    return width() * static_cast<double>(ms - cast.startMs) /
           static_cast<double>(end - cast.startMs);
}

void CastPlot::rebuild()
{
    m_hasData = m_cast && !m_cast->series().columns.empty() && width() > 0;
    if (m_hasData) {
        const CastSummary &cast = m_cast->series().cast;
        m_depthScale = roundScale(cast.maxDepth);
        m_tensionScale = roundScale(cast.maxTension);
        m_maxDepthPoint = {xOf(cast.maxDepthMs), height() * (1 - cast.maxDepth / m_depthScale)};
        m_maxTensionPoint = {xOf(cast.maxTensionMs),
                             height() * (1 - cast.maxTension / m_tensionScale)};
    }
    m_dirty = true;
    update();
    emit plotChanged();
}

QSGNode *CastPlot::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        root->appendChildNode(lineNode(depthColor()));
        root->appendChildNode(lineNode(tensionColor()));
    }
    if (!m_dirty)
        return root;
    m_dirty = false;

    static const std::vector<SeriesColumn> none;
    const std::vector<SeriesColumn> &columns = m_hasData ? m_cast->series().columns : none;
    const std::array<double, 2> scales{m_depthScale, m_tensionScale};
    const auto h = height();
    for (int line = 0; line < 2; ++line) {
        auto *node = static_cast<QSGGeometryNode *>(root->childAtIndex(line));
        QSGGeometry *geometry = node->geometry();
        const int vertices = static_cast<int>(2 * columns.size());
        if (geometry->vertexCount() != vertices)
            geometry->allocate(vertices);
        QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
        const double scale = scales[static_cast<size_t>(line)];
        const auto y = [&](double value) { return static_cast<float>(h - value / scale * h); };
        for (const SeriesColumn &c : columns) {
            const auto x = static_cast<float>(xOf((c.fromMs + c.toMs) / 2));
            // Both extremes of the column: the line passes through every peak.
            (v++)->set(x, y(line == 0 ? c.depthMin : c.tensionMin));
            (v++)->set(x, y(line == 0 ? c.depthMax : c.tensionMax));
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return root;
}

} // namespace kestrow
