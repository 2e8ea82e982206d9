/*
 * Builds scene graph geometry for an arc, a triangle and a set of glyph quads as indexed
 * triangles. The constructors write the index buffers once; the setters then only rewrite vertices
 * and mark the geometry dirty, so both must agree on the vertex order. The arc and the triangle
 * smooth their own edges with a fringe of transparent vertices around the solid ones. The glyph
 * quads take their shapes from an atlas texture instead, and what isn't in use is folded to a
 * point, not removed.
 */
#include "gauge/scenegraph/gauge_nodes.h"

#include "gauge/gauge_geometry.h"
#include "gauge/scenegraph/tinted_glyph_material.h"

#include <QSGTextureMaterial>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace kestrow::detail {
namespace {
constexpr int kArcSegments = 120;
constexpr double kSegmentDegrees = gauge::kSweepAngle / kArcSegments; // the whole dial
constexpr int kCapSegments = 12;
constexpr int kCrossSection = 5; // outer fringe, edge, middle, edge, inner fringe
// One centre, 13 rim and 13 fringe vertices: 27 for each cap.
constexpr int kCapVertices = 1 + 2 * (kCapSegments + 1);
constexpr int kArcVertices = kCrossSection * (kArcSegments + 1) + 2 * kCapVertices;
// Four bands of two triangles per segment, and a triangle plus a quad per cap step: 2880 + 216 =
// 3096 indices. They address 5 * 121 + 54 = 659 vertices, well within 16 bits.
constexpr int kArcIndices = kArcSegments * (kCrossSection - 1) * 6 + 2 * kCapSegments * 9;
constexpr double kFringe = 0.5; // half of the one-pixel fade, each side of the outline
// QPainter's rasteriser covers a stroke's edges a little less than their exact area; drawing the
// arc this much narrower keeps its edge pixels within a few levels of the painted reference.
constexpr double kArcEdgeInset = 0.1;

// The vertex colour material blends premultiplied colours, so a fringe vertex is plain 0 and the
// fade keeps its hue.
void setVertex(QSGGeometry::ColoredPoint2D &v, QPointF at, QRgb premultiplied)
{
    v.set(static_cast<float>(at.x()), static_cast<float>(at.y()),
          static_cast<uchar>(qRed(premultiplied)), static_cast<uchar>(qGreen(premultiplied)),
          static_cast<uchar>(qBlue(premultiplied)), static_cast<uchar>(qAlpha(premultiplied)));
}

QPointF unit(double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {std::cos(a), std::sin(a)};
}

double length(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

// Takes the corners in order around the quad and splits it along a to c. The caller's pointer
// moves on by six, so successive calls fill the buffer without gaps.
void addQuad(quint16 *&index, int a, int b, int c, int d)
{
    for (const int i : {a, b, c, a, c, d})
        *index++ = static_cast<quint16>(i);
}
} // namespace

ColouredShapeNode::ColouredShapeNode(int vertexCount, int indexCount)
    : m_geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), vertexCount, indexCount)
{
    m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&m_geometry);
    setMaterial(new QSGVertexColorMaterial);
    // Only the material is handed to the node. The geometry is a member, so it must not be flagged
    // as owned as well.
    setFlag(OwnsMaterial);
    hide();
}

// With all corners on one point no triangle has any area. The node and its indices stay as they
// are, and the next setter call brings the shape back by writing every vertex.
void ColouredShapeNode::hide()
{
    QSGGeometry::ColoredPoint2D *v = vertices();
    for (int i = 0; i < m_geometry.vertexCount(); ++i)
        v[i].set(0, 0, 0, 0, 0, 0);
    markDirty(DirtyGeometry);
}

ArcNode::ArcNode()
    : ColouredShapeNode(kArcVertices, kArcIndices)
{
    // The triangles never change, only where their corners are.
    quint16 *index = indices();
    for (int s = 0; s < kArcSegments; ++s) {
        for (int band = 0; band + 1 < kCrossSection; ++band) {
            // The same place in the next cross section is kCrossSection vertices further on.
            const int a = s * kCrossSection + band;
            addQuad(index, a, a + 1, a + 1 + kCrossSection, a + kCrossSection);
        }
    }
    for (int cap = 0; cap < 2; ++cap) {
        // The caps' vertices follow all the cross sections, each cap as centre, rim, fringe;
        // setArc writes them in this order.
        const int centre = kCrossSection * (kArcSegments + 1) + cap * kCapVertices;
        const int rim = centre + 1;
        const int fringe = rim + kCapSegments + 1;
        for (int k = 0; k < kCapSegments; ++k) {
            for (const int i : {centre, rim + k, rim + k + 1})
                *index++ = static_cast<quint16>(i);
            addQuad(index, rim + k, fringe + k, fringe + k + 1, rim + k + 1);
        }
    }
}

void ArcNode::setArc(QPointF centre, double radius, double width, double startDeg, double sweepDeg,
                     const ColourAt &colour)
{
    if (sweepDeg <= 0.0) {
        hide(); // an arc of no sweep is a lone point: nothing is stroked
        return;
    }
    const double half = width / 2.0 - kArcEdgeInset;
    // Segments as fine as the full dial's; those a shorter arc does not need fold onto its end,
    // where their triangles have no area and the rasteriser drops them unset-up.
    const int used =
        std::clamp(static_cast<int>(std::ceil(sweepDeg / kSegmentDegrees)), 1, kArcSegments);
    QSGGeometry::ColoredPoint2D *v = vertices();
    for (int s = 0; s <= kArcSegments; ++s) {
        // Past the last used segment the direction stays at the arc's end. If the full dial were
        // 240 degrees, a segment would be 2, and a sweep of 61 would use 31 segments and fold the
        // other 89.
        const QPointF dir = unit(startDeg + sweepDeg * std::min(s, used) / used);
        // From outside to inside, in the order the indices expect. A radius of 100 and a width of
        // 10 give 105.4, 104.4, 100, 95.6 and 94.6: the fade is one pixel wide and centred on the
        // inset outline.
        const double radii[kCrossSection] = {radius + half + kFringe, radius + half - kFringe,
                                             radius, radius - half + kFringe,
                                             radius - half - kFringe};
        for (int band = 0; band < kCrossSection; ++band) {
            const QPointF at = centre + dir * radii[band];
            const bool fringe = band == 0 || band == kCrossSection - 1;
            setVertex(v[s * kCrossSection + band], at, fringe ? 0 : colour(at));
        }
    }
    // Round caps: half discs beyond each end, facing away from the arc.
    for (int cap = 0; cap < 2; ++cap) {
        const double endDeg = cap == 0 ? startDeg : startDeg + sweepDeg;
        const QPointF outward = unit(endDeg);
        // The direction leading away from the arc: backwards at its start, onwards at its end.
        const QPointF ahead = unit(endDeg + (cap == 0 ? -90.0 : 90.0));
        const QPointF middle = centre + outward * radius;
        QSGGeometry::ColoredPoint2D *c =
            v + kCrossSection * (kArcSegments + 1) + cap * kCapVertices;
        setVertex(c[0], middle, colour(middle));
        for (int k = 0; k <= kCapSegments; ++k) {
            // Runs from -90 to 90 degrees in steps of 15: from the stroke's inner edge, through
            // the point straight ahead, to its outer edge. The first and last points thus meet the
            // arc's end section.
            const double phi = qDegreesToRadians(-90.0 + 180.0 * k / kCapSegments);
            const QPointF dir = ahead * std::cos(phi) + outward * std::sin(phi);
            const QPointF rim = middle + dir * (half - kFringe);
            setVertex(c[1 + k], rim, colour(rim));
            setVertex(c[2 + kCapSegments + k], middle + dir * (half + kFringe), 0);
        }
    }
    markDirty(DirtyGeometry);
}

// Vertices 0 to 2 are the solid inner corners and 3 to 5 the transparent outer ones: three indices
// for the inside and six for each side's fringe.
TriangleNode::TriangleNode()
    : ColouredShapeNode(6, 21)
{
    quint16 *index = indices();
    for (const int i : {0, 1, 2})
        *index++ = static_cast<quint16>(i);
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        addQuad(index, k, k + 3, next + 3, next);
    }
}

void TriangleNode::setTriangle(const std::array<QPointF, 3> &corners, const ColourAt &colour)
{
    QSGGeometry::ColoredPoint2D *v = vertices();
    for (int k = 0; k < 3; ++k) {
        const QPointF at = corners[k];
        const QPointF toPrev = corners[(k + 2) % 3] - at;
        const QPointF toNext = corners[(k + 1) % 3] - at;
        // The lower bound avoids a division by zero when two corners coincide.
        const QPointF a = toPrev / std::max(length(toPrev), 1e-9);
        const QPointF b = toNext / std::max(length(toNext), 1e-9);
        const QPointF inward = (a + b) / std::max(length(a + b), 1e-9);
        // Half the corner's angle sets how far to move along the bisector to get half a pixel from
        // both sides. A right angle gives 0.5 / 0.707 = 0.71; a tip of 5 degrees would need about
        // 11.5 and is held at 4.
        const double sinHalf =
            std::sin(std::acos(std::clamp(QPointF::dotProduct(a, b), -1.0, 1.0)) / 2);
        // The outline moved half a pixel in and out; a sharp tip's mitre is kept short.
        const double mitre = std::min(kFringe / std::max(sinHalf, 1e-3), 4.0);
        const QPointF inner = at + inward * mitre;
        setVertex(v[k], inner, colour(inner));
        setVertex(v[k + 3], at - inward * mitre, 0);
    }
    markDirty(DirtyGeometry);
}

GlyphQuadsNode::GlyphQuadsNode(int capacity)
    : m_geometry(TintedGlyphMaterial::attributes(), capacity * 4, capacity * 6)
    , m_capacity(capacity)
{
    m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    quint16 *index = m_geometry.indexDataAsUShort();
    for (int q = 0; q < capacity; ++q)
        addQuad(index, q * 4, q * 4 + 1, q * 4 + 2, q * 4 + 3);
    setGeometry(&m_geometry);
    setMaterial(new TintedGlyphMaterial);
    setFlag(OwnsMaterial);
    // With a count of 0 the null pointer is never read, and every quad starts folded.
    setQuads(nullptr, 0, QSize(1, 1));
}

GlyphQuadsNode::~GlyphQuadsNode()
{
    // The node owns the texture through its material. It goes first, as the base class deletes the
    // material only after this body has run.
    delete static_cast<TintedGlyphMaterial *>(material())->texture();
}

// Takes ownership of the texture and deletes the one before, so each call needs a new, non-null
// texture.
void GlyphQuadsNode::setTexture(QSGTexture *texture)
{
    auto *material = static_cast<TintedGlyphMaterial *>(this->material());
    delete material->texture();
    texture->setFiltering(QSGTexture::Nearest);
    material->setTexture(texture);
    markDirty(DirtyMaterial);
}

// Writes all the quads the node has room for: those from count on are zeroed, so none remain from
// a longer text, and entries beyond the capacity are ignored.
void GlyphQuadsNode::setQuads(const GlyphAtlas::Quad *quads, int count, QSize atlasSize)
{
    auto *v = static_cast<TintedGlyphMaterial::Vertex *>(m_geometry.vertexData());
    const auto w = static_cast<float>(atlasSize.width());
    const auto h = static_cast<float>(atlasSize.height());
    for (int q = 0; q < m_capacity; ++q, v += 4) {
        if (q >= count) {
            for (int k = 0; k < 4; ++k)
                v[k] = {};
            continue;
        }
        const QRectF &t = quads[q].target;
        const QRect &s = quads[q].source;
        const QRgb c = quads[q].color;
        const auto r = static_cast<uchar>(qRed(c));
        const auto g = static_cast<uchar>(qGreen(c));
        const auto b = static_cast<uchar>(qBlue(c));
        const auto a = static_cast<uchar>(qAlpha(c));
        const float u0 = float(s.left()) / w;
        // QRect::right() is one less than left plus width, so the edge is added up here: left 10
        // and width 8 in an atlas 64 wide end at 18 / 64. The target is a QRectF, whose right() is
        // the true edge.
        const float u1 = float(s.left() + s.width()) / w;
        const float v0 = float(s.top()) / h;
        const float v1 = float(s.top() + s.height()) / h;
        v[0] = {float(t.left()), float(t.top()), u0, v0, r, g, b, a};
        v[1] = {float(t.right()), float(t.top()), u1, v0, r, g, b, a};
        v[2] = {float(t.right()), float(t.bottom()), u1, v1, r, g, b, a};
        v[3] = {float(t.left()), float(t.bottom()), u0, v1, r, g, b, a};
    }
    markDirty(DirtyGeometry);
}

} // namespace kestrow::detail
