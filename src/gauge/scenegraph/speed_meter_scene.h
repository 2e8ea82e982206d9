#pragma once

#include "gauge/scenegraph/gauge_nodes.h"
#include "gauge/scenegraph/glyph_atlas.h"
#include "gauge/speed_meter_look.h"

#include <QSGNode>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QQuickWindow;
class QSGSimpleTextureNode;
class QSGTransformNode;
class QImage;

namespace kestrow::detail {

/// What one frame of a gauge shows.
struct SpeedometerFrame {
    double value = 0.0;
    double maxValue = 1.0;
    QString label;
    QSizeF size;
    SpeedometerLook look;
    double devicePixelRatio = 1.0;
};

/// A gauge's picture as scene-graph nodes: the dial and the hub painted once into textures by
/// the reference painter; the arc, needle and peak mark as geometry; the needle's shadow a
/// texture that only turns; the number as glyph quads from an atlas. While only the value
/// changes, a frame moves vertices and a transform: nothing is painted, uploaded or allocated.
class SpeedometerScene : public QSGNode {
public:
    static constexpr int kMaxGlyphs = 12;

    SpeedometerScene();
    ~SpeedometerScene() override;

    void update(const SpeedometerFrame &frame, QQuickWindow &window);

    /// How many textures were made from images so far: for tests and measurements.
    int textureUploads() const { return m_textureUploads; }

private:
    struct StaticKey {
        QSizeF size;
        double maxValue = 0.0;
        QString label;
        double devicePixelRatio = 0.0;
        bool stale = false;
        double warnLimit = 0.0;
        double alarmLimit = 0.0;
        double markValue = 0.0;
        bool overRange = false;
        const palette::Palette *palette = nullptr;
        bool operator==(const StaticKey &other) const = default;
    };

    void updateStatic(const SpeedometerFrame &frame, QQuickWindow &window);
    void updateText(const SpeedometerFrame &frame, QQuickWindow &window);
    QSGTexture *upload(QQuickWindow &window, const QImage &image);

    QSGSimpleTextureNode *m_dial;
    ArcNode *m_arc;
    TriangleNode *m_peak;
    TriangleNode *m_needle;
    QSGTransformNode *m_shadowTurn;
    QSGSimpleTextureNode *m_shadow;
    QSGSimpleTextureNode *m_hub;
    GlyphQuadsNode *m_text;

    std::optional<StaticKey> m_static;
    QPoint m_shadowPivot;
    std::unique_ptr<GlyphAtlas> m_atlas;
    double m_valueHeight = 0.0;
    QPointF m_atlasCentre;
    int m_atlasPlaces = 0;
    int m_atlasGeneration = -1;
    std::array<GlyphAtlas::Quad, 2 * kMaxGlyphs> m_quads{};
    int m_textureUploads = 0;
};

} // namespace kestrow::detail
