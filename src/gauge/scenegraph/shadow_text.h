#pragma once

#include "core/registry.h"
#include "core/ui/frame_clock.h"
#include "gauge/painting/speed_meter_text_shadow.h"
#include "gauge/scenegraph/glyph_atlas.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace kestrow {

/// One line of text with a soft drop shadow (blur radius 12, offset 2 right and 2 down).
/// The item is larger than the text by `margin` on every side so the shadow is not clipped.
/// Drawn as glyph quads from an atlas: a changing number costs no painting per frame.
class ShadowText : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY styleChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY styleChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged)
    Q_PROPERTY(int margin READ margin CONSTANT)
    /// While true the text is grey: the value is not live.
    Q_PROPERTY(bool stale READ stale WRITE setStale NOTIFY staleChanged)

public:
    explicit ShadowText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int pixelSize() const { return m_pixelSize; }
    void setPixelSize(int size);
    bool bold() const { return m_bold; }
    void setBold(bool bold);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString fontFamily() const { return m_family; }
    void setFontFamily(const QString &family);
    int margin() const;
    bool stale() const { return m_stale; }
    void setStale(bool stale);

    /// Draws the same picture with QPainter: the reference the quads are held to.
    void paint(QPainter *painter);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

signals:
    void textChanged();
    void styleChanged();
    void staleChanged();

private:
    QFont font() const;
    void relayout();

    QString m_text;
    int m_pixelSize = 14;
    bool m_bold = false;
    bool m_stale = false;
    QColor m_color = Qt::black;
    QRgb m_staleColour;     // the grey of the look in force
    Subscription m_palette; // follows the look
    QString m_family;
    QImage m_shadow; // the blurred shadow of m_text on a scaled canvas, remade when it changes
    detail::TextShadowCache m_glyphShadows;      // the shadow elsewhere, from glyphs blurred once
    std::unique_ptr<detail::GlyphAtlas> m_atlas; // used on the scene graph's side only
    QString m_atlasFamily;
    int m_atlasGeneration = -1;
    std::vector<detail::GlyphAtlas::Quad> m_quads;
    PacedUpdate m_textRepaint{[this] { relayout(); }}; // a new value waits for the gauges' frame
};

} // namespace kestrow
