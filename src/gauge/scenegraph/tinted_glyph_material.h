#pragma once

#include <QSGGeometry>
#include <QSGMaterial>

class QSGTexture;

namespace kestrow::detail {

/// Glyph pictures that hold coverage only, coloured per vertex: one atlas serves every colour
/// a number turns (normal, warning, alarm, grey), so a change of colour repaints nothing.
class TintedGlyphMaterial : public QSGMaterial {
public:
    TintedGlyphMaterial();

    /// Position, atlas coordinate, premultiplied colour.
    struct Vertex {
        float x, y;
        float u, v;
        uchar r, g, b, a;
    };
    static const QSGGeometry::AttributeSet &attributes();

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override;
    int compare(const QSGMaterial *other) const override;

    QSGTexture *texture() const { return m_texture; }
    /// Samples this texture from now on; the material does not own it.
    void setTexture(QSGTexture *texture) { m_texture = texture; }

private:
    QSGTexture *m_texture = nullptr;
};

} // namespace kestrow::detail
