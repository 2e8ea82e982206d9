#include "history/ui/cast_plot.h"

#include "history/ui/cast_list.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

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

void CastPlot::rebuild()
{
    m_columns.clear();
    m_hasFrames = false;
    const int columns = static_cast<int>(width());
    if (m_cast && columns > 0) {
        m_columns = decimateColumns(m_cast->samples(), m_cast->fromMs(), m_cast->toMs(), columns);
        m_hasFrames = !m_cast->samples().empty();
        const SeriesPeaks &peaks = m_cast->peaks();
        m_depthScale = roundScale(peaks.maxDepth);
        m_tensionScale = roundScale(peaks.maxTension);
        const double span = static_cast<double>(m_cast->toMs() - m_cast->fromMs() + 1);
        const auto xOf = [&](qint64 ms) {
            // The middle of the column the frame falls in, as the lines draw it.
            const double column =
                std::min(std::floor(static_cast<double>(ms - m_cast->fromMs()) * columns / span),
                         static_cast<double>(columns - 1));
            return column + 0.5;
        };
        m_maxDepthPoint = {xOf(peaks.maxDepthMs), height() * (1 - peaks.maxDepth / m_depthScale)};
        m_maxTensionPoint = {xOf(peaks.maxTensionMs),
                             height() * (1 - peaks.maxTension / m_tensionScale)};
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

    int shown = 0;
    for (const PlotColumn &c : m_columns)
        shown += c.empty ? 0 : 1;
    const std::array<double, 2> scales{m_depthScale, m_tensionScale};
    const auto h = static_cast<float>(height());
    for (int line = 0; line < 2; ++line) {
        auto *node = static_cast<QSGGeometryNode *>(root->childAtIndex(line));
        QSGGeometry *geometry = node->geometry();
        if (geometry->vertexCount() != 2 * shown)
            geometry->allocate(2 * shown);
        QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
        const auto scale = static_cast<float>(scales[static_cast<size_t>(line)]);
        const auto y = [&](float value) { return h - value / scale * h; };
        for (size_t x = 0; x < m_columns.size(); ++x) {
            const PlotColumn &c = m_columns[x];
            if (c.empty)
                continue;
            const ColumnSpan &span = line == 0 ? c.depth : c.tension;
            const auto cx = static_cast<float>(x) + 0.5f;
            (v++)->set(cx, y(span.first()));
            (v++)->set(cx, y(span.second()));
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return root;
}

} // namespace kestrow
