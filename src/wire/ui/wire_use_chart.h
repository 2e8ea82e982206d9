#pragma once

#include "core/palette.h"
#include "core/registry.h"

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The wire's use along its length, outboard end at the left: one bar per 10 m for the passes
/// over the sheave under load, and the highest tension it bore as a line against SWL (the
/// dashed line at the top of its scale).
class WireUseChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// {from, passes, maxTension} per 10 m, as WireScreen gives them.
    Q_PROPERTY(QVariantList bins READ bins WRITE setBins NOTIFY binsChanged)
    Q_PROPERTY(double length READ length WRITE setLength NOTIFY binsChanged)
    Q_PROPERTY(double swl READ swl WRITE setSwl NOTIFY binsChanged)

public:
    explicit WireUseChart(QQuickItem *parent = nullptr);

    QVariantList bins() const { return m_bins; }
    void setBins(const QVariantList &bins);
    double length() const { return m_length; }
    void setLength(double length);
    double swl() const { return m_swl; }
    void setSwl(double swl);

    void paint(QPainter *painter) override;

signals:
    void binsChanged();

private:
    QVariantList m_bins;
    double m_length = 0;
    double m_swl = 0;
    const palette::Palette *m_colours;
    Subscription m_palette;
};

} // namespace kestrow
