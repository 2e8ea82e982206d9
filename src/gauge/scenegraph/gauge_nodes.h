#pragma once

#include "gauge/scenegraph/glyph_atlas.h"

#include <QPointF>
#include <QRgb>
#include <QSGGeometryNode>
#include <QSGTexture>

#include <array>

namespace kestrow::detail {

/// Vertex-coloured triangles whose outline fades to transparent over one pixel, so that edges
/// are smooth without multisampling. The vertex and index counts are fixed when the node is
/// made: a frame rewrites the vertices in place and allocates nothing.
class ColouredShapeNode : public QSGGeometryNode {
public:
    ColouredShapeNode(int vertexCount, int indexCount);

    QSGGeometry::ColoredPoint2D *vertices() { return m_geometry.vertexDataAsColoredPoint2D(); }
    quint16 *indices() { return m_geometry.indexDataAsUShort(); }
    int vertexCount() const { return m_geometry.vertexCount(); }
    /// Collapses every vertex onto one point: nothing is drawn.
    void hide();

private:
    QSGGeometry m_geometry;
};

/// The colour (premultiplied, as vertices take it) at a point: a reference to any callable,
/// so that passing a lambda allocates nothing.
class ColourAt {
public:
    template<typename F>
    ColourAt(const F &f) // NOLINT: converting on purpose, like a function_ref
        : m_object(&f)
        , m_call(
              [](const void *object, QPointF at) { return (*static_cast<const F *>(object))(at); })
    {}
    QRgb operator()(QPointF at) const { return m_call(m_object, at); }

private:
    const void *m_object;
    QRgb (*m_call)(const void *, QPointF);
};

/// The progress arc: a stroke of the given width along the circle from startDeg, sweeping
/// sweepDeg clockwise, with round caps; colour is asked at each vertex.
class ArcNode : public ColouredShapeNode {
public:
    ArcNode();
    void setArc(QPointF centre, double radius, double width, double startDeg, double sweepDeg,
                const ColourAt &colour);
};

/// A filled triangle (the needle, the peak mark).
class TriangleNode : public ColouredShapeNode {
public:
    TriangleNode();
    void setTriangle(const std::array<QPointF, 3> &corners, const ColourAt &colour);
};

/// Glyph pictures from an atlas drawn as quads, up to a fixed number.
class GlyphQuadsNode : public QSGGeometryNode {
public:
    explicit GlyphQuadsNode(int capacity);
    ~GlyphQuadsNode() override;
    int capacity() const { return m_capacity; }
    /// Shows these quads (source rectangles in pixels of an atlas of atlasSize); the rest hide.
    void setQuads(const GlyphAtlas::Quad *quads, int count, QSize atlasSize);
    /// Draws from this texture from now on; the node owns it.
    void setTexture(QSGTexture *texture);

private:
    QSGGeometry m_geometry;
    int m_capacity;
};

} // namespace kestrow::detail
