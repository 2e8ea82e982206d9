#pragma once

#include "history/ui/cast_list.h"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// Depth and tension of the opened cast against time on one plot, each on its own round scale,
/// drawn from the wire log's min/max columns (one per pixel) so a peak never vanishes. Built once
/// per series; the maxima's places are given for the marks the page lays over it.
class CastPlot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrow::CastList *cast READ cast WRITE setCast NOTIFY castChanged)
    Q_PROPERTY(QPointF maxDepthPoint READ maxDepthPoint NOTIFY plotChanged)
    Q_PROPERTY(QPointF maxTensionPoint READ maxTensionPoint NOTIFY plotChanged)
    Q_PROPERTY(double depthScale READ depthScale NOTIFY plotChanged)
    Q_PROPERTY(double tensionScale READ tensionScale NOTIFY plotChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY plotChanged)
    Q_PROPERTY(QColor depthColor READ depthColor CONSTANT)
    Q_PROPERTY(QColor tensionColor READ tensionColor CONSTANT)

public:
    explicit CastPlot(QQuickItem *parent = nullptr);

    CastList *cast() const { return m_cast; }
    void setCast(CastList *cast);
    QPointF maxDepthPoint() const { return m_maxDepthPoint; }
    QPointF maxTensionPoint() const { return m_maxTensionPoint; }
    double depthScale() const { return m_depthScale; }
    double tensionScale() const { return m_tensionScale; }
    bool hasData() const { return m_hasData; }
    static QColor depthColor();
    static QColor tensionColor();

signals:
    void castChanged();
    void plotChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void rebuild();
    double xOf(std::int64_t ms) const;

    QPointer<CastList> m_cast;
    bool m_hasData = false;
    bool m_dirty = false;
    double m_depthScale = 1;
    double m_tensionScale = 1;
    QPointF m_maxDepthPoint;
    QPointF m_maxTensionPoint;
};

} // namespace kestrow
