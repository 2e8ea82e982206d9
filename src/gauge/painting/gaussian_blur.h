#pragma once

#include <QColor>
#include <QImage>

#include <vector>

namespace kestrow::gauge {

/// How a blurred mask is drawn: Normal blurs the shape inside and outside its edge; Outer keeps
/// only the blurred fringe outside the shape and nothing inside it.
enum class BlurStyle { Normal, Outer };

/// The margin a blur of this sigma needs around a shape so that nothing is cut off: 3 sigma,
/// rounded up to whole pixels.
int blurRadius(double sigma);

/// The normalised Gaussian weights for offsets -r to r (r = blurRadius(sigma)); they sum to 1.
std::vector<float> gaussianKernel(double sigma);

/// Blurs a grid of width x height values in place with a separable Gaussian. Values beyond the
/// grid count as 0, so a shape at least blurRadius(sigma) away from the border keeps its sum.
void gaussianBlur(std::vector<float> &grid, int width, int height, double sigma);

/// Blurs an 8-bit alpha mask (QImage::Format_Alpha8) in place; with Outer, what was inside the
/// shape is then cut away. A sigma of 0 or below leaves Normal masks unchanged.
void blurAlphaMask(QImage &mask, double sigma, BlurStyle style);

/// An image of an Alpha8 mask filled with one colour (the colour's alpha scaled by the mask's),
/// keeping the mask's device pixel ratio; format as for blurredShadow.
QImage colorizeMask(const QImage &mask, QColor color,
                    QImage::Format format = QImage::Format_ARGB32_Premultiplied);

/// Blurs the coverage (alpha) of a one-colour shape and returns it filled with that colour: the
/// shape's own colours don't matter, only how much of each pixel it covers. shape is
/// Format_Alpha8 or Format_ARGB32_Premultiplied; the result is format, which must be
/// Format_ARGB32_Premultiplied or Format_RGBA8888_Premultiplied (the canvas's, so that drawing
/// it needs no conversion). With Outer, what the shape covered is cut away after the blur.
QImage blurredShadow(const QImage &shape, double sigma, BlurStyle style, QColor color,
                     QImage::Format format = QImage::Format_ARGB32_Premultiplied);

/// An image of one colour scaled by a coverage grid (values 0 to 255, width x height), as a
/// blurred shadow of style Normal is filled; format as for blurredShadow.
QImage fillFromCoverage(const std::vector<float> &coverage, int width, int height, QColor color,
                        QImage::Format format);

} // namespace kestrow::gauge
