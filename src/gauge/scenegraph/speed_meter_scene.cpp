/*
 * Turns a gauge frame into a small tree of scene-graph nodes, splitting the work by how often its
 * inputs change. update() first lets updateStatic() repaint the dial and hub textures, and at
 * times the shadow's, when their key differs. It then sets the arc, needle, peak mark and shadow
 * matrix from the current values, and ends with updateText(), which lays out the number. Positions
 * are in logical pixels while images are painted in device pixels, so the device pixel ratio
 * appears wherever the two meet. The colour helpers return premultiplied colours.
 */
#include "gauge/scenegraph/speed_meter_scene.h"

#include "gauge/gauge_geometry.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/speed_meter_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTransformNode>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrow::detail {
namespace {

// Premultiplying before mixing keeps a transparent end from tinting the blend: opaque red and
// fully transparent white meet halfway at (128, 0, 0, 128), with no white in it. The result is
// already premultiplied and must not be premultiplied again.
QRgb premultipliedMix(QRgb a, QRgb b, double t)
{
    const QRgb pa = qPremultiply(a);
    const QRgb pb = qPremultiply(b);
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return qRgba(mix(qRed(pa), qRed(pb)), mix(qGreen(pa), qGreen(pb)), mix(qBlue(pa), qBlue(pb)),
                 mix(qAlpha(pa), qAlpha(pb)));
}

// The arc's radial ramp, as the painter's gradient: stops at 0, 0.5 and 1 of the radius,
// interpolated premultiplied, the last colour held beyond.
QRgb arcColour(const palette::Palette &colours, double distance, double radius)
{
    const double t = std::clamp(distance / radius, 0.0, 1.0);
    // Each half of the ramp is stretched to 0..1: a distance of 75 on a radius of 100 gives t =
    // 0.75, halfway from the middle to the outer colour. At t = 0.5 the second branch yields
    // exactly the middle colour, so the halves join without a step.
    return t < 0.5 ? premultipliedMix(colours.arcInner, colours.arcMiddle, t / 0.5)
                   : premultipliedMix(colours.arcMiddle, colours.arcOuter, (t - 0.5) / 0.5);
}

// The needle's colour depends on the screen x alone.
QRgb needleColour(const palette::Palette &colours, QPointF at, QPointF centre, double radius)
{
    const double tip = kNeedleTip * radius;
    // With a centre x of 100 and a radius of 100 the tip is 78, so the ramp runs from x = 22 to x
    // = 178 and is 0.5 at the centre. The clamp matters for the peak mark, which uses this colour
    // too but lies beyond the needle's reach.
    const double t = std::clamp((at.x() - (centre.x() - tip)) / (2.0 * tip), 0.0, 1.0);
    return premultipliedMix(colours.needleLeft, colours.needleRight, t);
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The hub's halo reaches three sigmas beyond its circle.
QRect hubDeviceRect(QPointF centre, double dpr)
{
    const double reach = kHaloRadius + 3.0 * kHaloSigma + 2.0;
    const QPointF a = (centre - QPointF(reach, reach)) * dpr;
    const QPointF b = (centre + QPointF(reach, reach)) * dpr;
    // Floor and ceil widen the area to whole device pixels, and QRect counts its bottom-right
    // corner as inside, hence the - 1. The reach is 74, so a centre of 100 at ratio 1.25 spans
    // 32.5 to 217.5, which becomes pixels 32 to 217, a width of 186.
    return QRect(
        QPoint(static_cast<int>(std::floor(a.x())), static_cast<int>(std::floor(a.y()))),
        QPoint(static_cast<int>(std::ceil(b.x())) - 1, static_cast<int>(std::ceil(b.y())) - 1));
}

// The number's digits, written without allocating; the painter's text for anything unusual.
int valueDigits(double value, std::array<char16_t, 32> &out)
{
    // The fraction is dropped, not rounded: 59.9 shows as 59.
    const double whole = std::trunc(value);
    // Written as a negation so that NaN, which fails every ordered comparison, takes this branch
    // along with infinities and huge values. Whatever passes fits a long long, so the cast below
    // is defined.
    if (!(std::abs(whole) < 1e15)) {
        const QString text = gauge::valueText(value);
        const int n = static_cast<int>(std::min<qsizetype>(text.size(), qsizetype(out.size())));
        std::copy_n(text.utf16(), n, out.begin());
        return n;
    }
    std::array<char, 32> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<long long>(whole));
    const int n = static_cast<int>(result.ptr - digits.data());
    std::copy_n(digits.begin(), n, out.begin());
    return n;
}

} // namespace

// Child nodes belong to their parent and are deleted with it, so the raw pointers need no clean-up
// in the destructor. The text node has room for 2 * kMaxGlyphs quads, the same size as m_quads.
// The shadow hangs below a transform node of its own, so turning it changes only a matrix.
SpeedometerScene::SpeedometerScene()
    : m_dial(new QSGSimpleTextureNode)
    , m_arc(new ArcNode)
    , m_peak(new TriangleNode)
    , m_needle(new TriangleNode)
    , m_shadowTurn(new QSGTransformNode)
    , m_shadow(new QSGSimpleTextureNode)
    , m_hub(new QSGSimpleTextureNode)
    , m_text(new GlyphQuadsNode(2 * kMaxGlyphs))
{
    // Drawn in this order, each over the ones before, as the painter draws its layers.
    for (QSGSimpleTextureNode *node : {m_dial, m_shadow, m_hub})
        node->setOwnsTexture(true);
    // The sprite is drawn at arbitrary angles, where nearest-pixel sampling would leave jagged
    // edges.
    m_shadow->setFiltering(QSGTexture::Linear);
    appendChildNode(m_dial);
    appendChildNode(m_arc);
    appendChildNode(m_peak);
    appendChildNode(m_needle);
    m_shadowTurn->appendChildNode(m_shadow);
    appendChildNode(m_shadowTurn);
    appendChildNode(m_hub);
    appendChildNode(m_text);
}

SpeedometerScene::~SpeedometerScene() = default;

// Textures are made only here, which keeps the upload count complete. The dial, shadow and hub
// nodes own what they are given and delete the previous texture when a new one is set.
QSGTexture *SpeedometerScene::upload(QQuickWindow &window, const QImage &image)
{
    ++m_textureUploads;
    return window.createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel);
}

void SpeedometerScene::update(const SpeedometerFrame &frame, QQuickWindow &window)
{
    updateStatic(frame, window);

    const QPointF centre(frame.size.width() / 2.0, frame.size.height() / 2.0);
    const double radius = gauge::dialRadius(frame.size.width());
    const bool stale = frame.look.stale;
    const palette::Palette &colours = *frame.look.palette;
    // Premultiplied here so that both outcomes of the colour callbacks below have the same form.
    const QRgb grey = qPremultiply(colours.stale);

    const double fraction = gauge::scaleFraction(frame.value, frame.maxValue);
    m_arc->setArc(centre, radius, kArcWidth, gauge::kStartAngle, fraction * gauge::kSweepAngle,
                  [&](QPointF at) {
                      return stale ? grey : arcColour(colours, distance(at, centre), radius);
                  });

    const auto needleFill = [&](QPointF at) {
        return stale ? grey : needleColour(colours, at, centre, radius);
    };
    const double angle = gauge::needleAngle(frame.value, frame.maxValue);
    // The base corners lie at right angles to the needle on either side of the centre, so the base
    // runs through the pivot. With a radius of 100 they are 12 away from it and the tip is 78
    // away.
    m_needle->setTriangle({gauge::pointAt(centre, kNeedleHalfBase * radius, angle + 90.0),
                           gauge::pointAt(centre, kNeedleTip * radius, angle),
                           gauge::pointAt(centre, kNeedleHalfBase * radius, angle - 90.0)},
                          needleFill);

    if (std::isfinite(frame.look.peakValue)) {
        const double peak = gauge::needleAngle(
            gauge::clampToScale(frame.look.peakValue, frame.maxValue), frame.maxValue);
        // The mark points inwards: its tip is at radius + 9 + 1 and its base 16 further out. The
        // half width of 6 becomes an angle at the base, about 2.7 degrees for a radius of 100,
        // because pointAt() takes a distance and an angle.
        const double tip = radius + kRingWidth / 2.0 + kPeakMarkGap;
        const double base = tip + kPeakMarkLength;
        const double halfTurn = qRadiansToDegrees(std::atan2(kPeakMarkHalfWidth, base));
        m_peak->setTriangle({gauge::pointAt(centre, tip, peak),
                             gauge::pointAt(centre, base, peak + halfTurn),
                             gauge::pointAt(centre, base, peak - halfTurn)},
                            needleFill);
    } else {
        m_peak->hide();
    }

    // The calls apply to the sprite in reverse: device pixels are scaled to logical ones, turned
    // about the origin, then moved. Because the offset is added after the turn, the shadow falls
    // towards the same side of the screen at every needle angle.
    QMatrix4x4 turn;
    turn.translate(static_cast<float>(centre.x() + kShadowOffset.x()),
                   static_cast<float>(centre.y() + kShadowOffset.y()));
    turn.rotate(static_cast<float>(angle), 0, 0, 1);
    turn.scale(static_cast<float>(1.0 / frame.devicePixelRatio));
    m_shadowTurn->setMatrix(turn);

    updateText(frame, window);
}

void SpeedometerScene::updateStatic(const SpeedometerFrame &frame, QQuickWindow &window)
{
    // The value, peak and number colour are not in the key, so nothing painted into these textures
    // may depend on them. Being over range enters as a flag only, so a changing over-range reading
    // repaints nothing.
    const StaticKey key{frame.size,
                        frame.maxValue,
                        frame.label,
                        frame.devicePixelRatio,
                        frame.look.stale,
                        frame.look.warnLimit,
                        frame.look.alarmLimit,
                        frame.look.markValue,
                        frame.look.overRange(),
                        frame.look.palette};
    if (m_static == key)
        return;
    // The shadow's sprite is made again for a new size or a new look, never per frame.
    const bool resized = !m_static || m_static->size != key.size ||
                         m_static->devicePixelRatio != key.devicePixelRatio ||
                         m_static->palette != key.palette;
    // Stored only after resized is known, since that compares against the previous key.
    m_static = key;

    const double dpr = frame.devicePixelRatio;
    const SpeedometerPainter painter(frame.value, frame.maxValue, frame.label, gauge::kStartAngle,
                                     gauge::kSweepAngle, frame.look);
    QImage dial((frame.size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    dial.setDevicePixelRatio(dpr);
    dial.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed to upload().
        QPainter canvas(&dial);
        painter.paintDial(canvas, frame.size);
    }
    m_dial->setTexture(upload(window, dial));
    m_dial->setRect(QRectF(QPointF(0, 0), frame.size));

    const QPointF centre(frame.size.width() / 2.0, frame.size.height() / 2.0);
    const QRect hubRect = hubDeviceRect(centre, dpr);
    QImage hub(hubRect.size(), QImage::Format_ARGB32_Premultiplied);
    hub.fill(Qt::transparent);
    {
        QPainter canvas(&hub);
        // Painter transforms act on coordinates last call first, so a logical point is scaled and
        // then shifted by whole device pixels. In the 1.25 example above, the centre lands at 125
        // - 32 = 93, the middle of the 186-pixel image.
        canvas.translate(-hubRect.topLeft());
        canvas.scale(dpr, dpr);
        painter.paintHub(canvas, frame.size);
    }
    m_hub->setTexture(upload(window, hub));
    m_hub->setRect(QRectF(QPointF(hubRect.topLeft()) / dpr, QSizeF(hubRect.size()) / dpr));

    if (resized) {
        const double radius = gauge::dialRadius(frame.size.width());
        const QImage sprite = needleShadowSprite(*frame.look.palette, radius, dpr,
                                                 QImage::Format_ARGB32_Premultiplied);
        m_shadowPivot = needleShadowPivot(radius, dpr);
        m_shadow->setTexture(upload(window, sprite));
        // This rectangle is in device pixels, unlike the dial's and hub's, and puts the pivot at
        // the origin, the point the shadow's matrix turns about.
        m_shadow->setRect(QRectF(-QPointF(m_shadowPivot), QSizeF(sprite.size())));
    }
}

void SpeedometerScene::updateText(const SpeedometerFrame &frame, QQuickWindow &window)
{
    const SpeedometerPainter painter(frame.value, frame.maxValue, frame.label, gauge::kStartAngle,
                                     gauge::kSweepAngle, frame.look);
    const QColor colour = painter.valueColor();
    const QPointF centre(frame.size.width() / 2.0, frame.size.height() / 2.0);
    // Reads m_atlas and m_valueHeight at the time of the call, so both must be set first. The text
    // is centred on its own width, so digits shift as the number grows longer.
    const auto topLeftOf = [&](QStringView text) {
        return QPointF(centre.x() - m_atlas->width(text) / 2.0,
                       centre.y() - m_valueHeight / 2.0 + kTextDrop);
    };
    // A status frame's 16-bit value past the scale's end is shown too: its digits are ready.
    constexpr double kLargestFrameValue = 65535.0;
    // Never below 5: log10(65535) is about 4.8, cut to 4, plus 1. A maximum of 200000 gives 6.
    const int places =
        static_cast<int>(std::log10(std::max({frame.maxValue, kLargestFrameValue, 1.0}))) + 1;
    // The colour is not among the reasons: the pictures are coverage, coloured per quad.
    if (!m_atlas || m_atlas->style().scale != frame.devicePixelRatio || m_atlasCentre != centre ||
        m_atlasPlaces != places) {
        m_atlas = std::make_unique<GlyphAtlas>(GlyphAtlas::Style{
            textFont(48, QFont::Bold), colour, kTextShadowSigma,
            QColor::fromRgba(frame.look.palette->shadow), kShadowOffset, frame.devicePixelRatio});
        m_atlasGeneration = -1; // a new atlas: its texture is still to be made
        m_atlasCentre = centre;
        m_atlasPlaces = places;
        m_valueHeight = QFontMetricsF(m_atlas->style().font).height();
        // Every digit at every place a number up to the maximum's length puts it.
        for (int n = 1; n <= places; ++n) {
            for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
                const QString text(n, QChar(digit));
                // Called to fill the atlas; the quads written here are overwritten by the real
                // layout below.
                m_atlas->layout(text, topLeftOf(text), m_quads.data(), int(m_quads.size()));
            }
        }
    }
    if (m_atlas->style().color != colour)
        m_atlas->setColors(colour, QColor::fromRgba(frame.look.palette->shadow));
    std::array<char16_t, 32> digits{};
    const double shown = frame.look.overRange() ? frame.look.overRangeValue : frame.value;
    const QStringView text(digits.data(), valueDigits(shown, digits));
    const int count = m_atlas->layout(text, topLeftOf(text), m_quads.data(), int(m_quads.size()));
    // Checked after the layout, which may have added pictures that the current texture lacks. All
    // the additions of a frame share one upload.
    if (m_atlas->generation() != m_atlasGeneration) {
        m_atlasGeneration = m_atlas->generation();
        m_text->setTexture(upload(window, m_atlas->image()));
    }
    m_text->setQuads(m_quads.data(), count, m_atlas->image().size());
}

} // namespace kestrow::detail
