#pragma once

#include "core/palette.h"
#include "core/registry.h"

#include "history/ui/cast_list.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <vector>

namespace kestrow {

/// Where the two quantities are drawn on a plot this high: depth in the upper band, growing
/// downwards as the wire goes deeper, tension in the lower band, growing upwards, each with its
/// own axis, so that the tension's limit lines never cross the depth curve.
struct CastPlotBands {
    double depthTop = 0;
    double depthHeight = 0;
    double tensionTop = 0;
    double tensionHeight = 0;

    /// The y of a depth on a scale of 0 to depthScale: 0 at the band's top.
    double depthY(double depth, double depthScale) const
    {
        return depthTop + depthHeight * depth / depthScale;
    }
    /// The y of a tension on a scale of 0 to tensionScale: 0 at the band's bottom.
    double tensionY(double tension, double tensionScale) const
    {
        return tensionTop + tensionHeight * (1 - tension / tensionScale);
    }
};
/// The gap between the bands, where the tension axis's top label sits.
inline constexpr double kCastPlotBandGap = 28;
CastPlotBands castPlotBands(double height);

/// Depth and tension of the opened cast against time, each in its own band on its own round
/// scale, drawn from the wire log's min/max columns (one per pixel) so a peak never vanishes.
/// Built once per series; the maxima's places are given for the marks the page lays over it. The
/// tension alarm limits are drawn across the tension band (whose scale reaches them), and each
/// alarm raised during the cast gets a small mark at the top at its time.
class CastPlot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kestrow::CastList *cast READ cast WRITE setCast NOTIFY castChanged)
    Q_PROPERTY(QPointF maxDepthPoint READ maxDepthPoint NOTIFY plotChanged)
    Q_PROPERTY(QPointF maxTensionPoint READ maxTensionPoint NOTIFY plotChanged)
    Q_PROPERTY(double depthScale READ depthScale NOTIFY plotChanged)
    Q_PROPERTY(double tensionScale READ tensionScale NOTIFY plotChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY plotChanged)
    /// The two bands, for the axes the page lays beside them.
    Q_PROPERTY(double depthBandTop READ depthBandTop NOTIFY plotChanged)
    Q_PROPERTY(double depthBandHeight READ depthBandHeight NOTIFY plotChanged)
    Q_PROPERTY(double tensionBandTop READ tensionBandTop NOTIFY plotChanged)
    Q_PROPERTY(double tensionBandHeight READ tensionBandHeight NOTIFY plotChanged)
    Q_PROPERTY(QColor depthColor READ depthColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor tensionColor READ tensionColor NOTIFY paletteChanged)
    /// The alarms' current tension limits; 0 draws no line.
    Q_PROPERTY(
        double tensionWarnLimit READ tensionWarnLimit WRITE setTensionWarnLimit NOTIFY plotChanged)
    Q_PROPERTY(double tensionAlarmLimit READ tensionAlarmLimit WRITE setTensionAlarmLimit NOTIFY
                   plotChanged)
    /// Where the limit lines are drawn; NaN for no line.
    Q_PROPERTY(double warnLineY READ warnLineY NOTIFY plotChanged)
    Q_PROPERTY(double alarmLineY READ alarmLineY NOTIFY plotChanged)
    /// Where the alarm marks are drawn, left to right.
    Q_PROPERTY(QList<qreal> alarmMarkXs READ alarmMarkXs NOTIFY plotChanged)

public:
    explicit CastPlot(QQuickItem *parent = nullptr);

    CastList *cast() const { return m_cast; }
    void setCast(CastList *cast);
    QPointF maxDepthPoint() const { return m_maxDepthPoint; }
    QPointF maxTensionPoint() const { return m_maxTensionPoint; }
    double depthScale() const { return m_depthScale; }
    double tensionScale() const { return m_tensionScale; }
    bool hasData() const { return m_hasData; }
    double depthBandTop() const { return m_bands.depthTop; }
    double depthBandHeight() const { return m_bands.depthHeight; }
    double tensionBandTop() const { return m_bands.tensionTop; }
    double tensionBandHeight() const { return m_bands.tensionHeight; }
    QColor depthColor() const;
    QColor tensionColor() const;
    double tensionWarnLimit() const { return m_warnLimit; }
    void setTensionWarnLimit(double limit);
    double tensionAlarmLimit() const { return m_alarmLimit; }
    void setTensionAlarmLimit(double limit);
    double warnLineY() const { return m_warnLineY; }
    double alarmLineY() const { return m_alarmLineY; }
    QList<qreal> alarmMarkXs() const;

signals:
    void castChanged();
    void plotChanged();
    void paletteChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void rebuild();
    double xOf(std::int64_t ms) const;
    double limitY(double limit) const;

    QPointer<CastList> m_cast;
    bool m_hasData = false;
    bool m_dirty = false;
    CastPlotBands m_bands;
    double m_depthScale = 1;
    double m_tensionScale = 1;
    QPointF m_maxDepthPoint;
    QPointF m_maxTensionPoint;
    double m_warnLimit = 0;
    double m_alarmLimit = 0;
    double m_warnLineY = std::numeric_limits<double>::quiet_NaN();
    double m_alarmLineY = std::numeric_limits<double>::quiet_NaN();
    struct Mark {
        double x = 0;
        bool warning = false;
    };
    std::vector<Mark> m_marks;
    const palette::Palette *m_colours;
    bool m_recolour = false; // the nodes are made again in the new look
    Subscription m_palette;
};

} // namespace kestrow
