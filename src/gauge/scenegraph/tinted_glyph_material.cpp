/*
 * Draws glyph quads that take their shape from a texture and their colour from the vertices. The
 * material tells the renderer the vertex layout, which materials can share a shader and which can
 * share a batch. The shader object then fills the uniform buffer and supplies the texture at draw
 * time. Byte offsets, attribute locations and the binding number used here must agree with the
 * compiled shader files.
 */
#include "gauge/scenegraph/tinted_glyph_material.h"

#include <QSGMaterialShader>
#include <QSGTexture>

#include <cstring>

namespace kestrow::detail {
namespace {

class TintedGlyphShader : public QSGMaterialShader {
public:
    TintedGlyphShader()
    {
        setShaderFileName(VertexStage,
                          QStringLiteral(":/kestrow/scenegraph/shaders/tinted_glyph.vert.qsb"));
        setShaderFileName(FragmentStage,
                          QStringLiteral(":/kestrow/scenegraph/shaders/tinted_glyph.frag.qsb"));
    }

    // The return value tells the renderer whether the uniform bytes changed, so parts that are not
    // dirty keep what an earlier call wrote.
    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 m = state.combinedMatrix();
            // Sixteen floats of 4 bytes, stored column by column as the shader's matrix expects;
            // the opacity follows at byte 64.
            std::memcpy(buffer->data(), m.constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, 4);
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture,
                            QSGMaterial *newMaterial, QSGMaterial *) override
    {
        if (binding != 1)
            return;
        QSGTexture *atlas = static_cast<TintedGlyphMaterial *>(newMaterial)->texture();
        // A texture made from an image uploads it here, when it is first sampled.
        if (atlas)
            atlas->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = atlas;
    }
};

} // namespace

TintedGlyphMaterial::TintedGlyphMaterial()
{
    // Without this flag the renderer may treat the quads as opaque and lose their soft edges.
    setFlag(Blending);
}

const QSGGeometry::AttributeSet &TintedGlyphMaterial::attributes()
{
    static const QSGGeometry::Attribute data[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
    };
    // The entries must follow the order of Vertex's fields, as offsets are summed from their
    // sizes: 0, 8 and 16, with a stride of 20 bytes. Both objects are static because geometry
    // keeps referring to them.
    static const QSGGeometry::AttributeSet set = {3, sizeof(Vertex), data};
    return set;
}

QSGMaterialType *TintedGlyphMaterial::type() const
{
    // The address is the identity: one static object makes all these materials share a shader.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *TintedGlyphMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new TintedGlyphShader;
}

int TintedGlyphMaterial::compare(const QSGMaterial *other) const
{
    // The renderer compares only materials of equal type(), which makes this cast valid.
    const auto *o = static_cast<const TintedGlyphMaterial *>(other);
    if (m_texture == o->m_texture)
        return 0;
    // A missing texture counts as key 0. The keys are compared, not subtracted, as a 64-bit
    // difference might not fit the int result.
    const qint64 a = m_texture ? m_texture->comparisonKey() : 0;
    const qint64 b = o->m_texture ? o->m_texture->comparisonKey() : 0;
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace kestrow::detail
