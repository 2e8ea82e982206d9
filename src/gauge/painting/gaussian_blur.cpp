/*
 * Blurs coverage values and turns them into one-colour pictures. blurAlphaMask and blurredShadow
 * unpack alpha into a float grid of 0 to 255, rows packed at exactly width values, blur it in
 * place through gaussianBlur, and round the result back to bytes. blurSeparable does the heavy
 * work in a horizontal and then a vertical pass. Outer style also needs the unblurred shape, so
 * the source is read again next to the blurred grid. Filled pictures look their pixels up in a
 * table of 256 coverages.
 */
#include "gauge/painting/gaussian_blur.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrow::gauge {
namespace {

// Four floats processed together; GCC and Clang map this onto SSE, AVX or NEON registers.
using Lanes = float __attribute__((vector_size(16)));
// Must equal the 16 bytes of Lanes divided by the size of a float; strides and span limits are
// multiples of it.
constexpr int kLanes = 4;

Lanes load(const float *p)
{
    Lanes v;
    // Copied rather than read through a cast pointer: addresses such as src + x - k are often not
    // 16-byte aligned.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(float *p, Lanes v)
{
    std::memcpy(p, &v, sizeof v);
}

int roundUpToLanes(int n)
{
    // 5 becomes 8, while 0 and 8 stay as they are.
    return (n + kLanes - 1) / kLanes * kLanes;
}

// A half-open range of columns [begin, end) that may hold non-zero values.
struct Span {
    // The default is an empty span, which is what blank rows and the padding rows above and below
    // keep.
    int begin = 0;
    int end = 0;
};

// A two-pass separable blur. The kernel is symmetric, so each pair of taps shares a multiply,
// and zero padding (r on each side of a row, r rows above and below) keeps the loops free of
// bounds checks; each output vector is summed in registers over the whole kernel. Shapes such
// as a slanted needle leave most of their box empty, so each pass only works where its input
// can reach.
void blurSeparable(std::vector<float> &grid, int width, int height,
                   const std::vector<float> &kernel)
{
    // The kernel must have odd length 2r + 1 with its centre weight at index r.
    const int r = static_cast<int>(kernel.size() / 2);
    const int stride = roundUpToLanes(width);
    const float *w = kernel.data() + r; // w[k] for k = 0..r
    auto clampSpan = [stride](int begin, int end) {
        // Begin rounds down and end rounds up to whole vectors, so the loops need no scalar tail.
        // With stride 20, r = 2 and values in columns 7 and 8, the reach 5 to 11 becomes [4, 12).
        begin = std::max(0, begin) / kLanes * kLanes;
        end = std::min(stride, roundUpToLanes(std::max(end, 0)));
        return Span{begin, std::max(begin, end)};
    };

    // Rows into the middle of a padded grid: row y lands at padded row y + r.
    std::vector<float> rows(
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height + 2 * r), 0.0f);
    std::vector<Span> spans(static_cast<std::size_t>(height + 2 * r));
    std::vector<float> line(static_cast<std::size_t>(stride + 2 * r), 0.0f);
    for (int y = 0; y < height; ++y) {
        // Input rows lie width apart, but rows in the intermediate grid lie stride apart; mixing
        // the two up would skew the picture.
        const float *in = grid.data() + static_cast<std::ptrdiff_t>(y) * width;
        int first = 0;
        while (first < width && in[first] == 0.0f)
            ++first;
        // The row's span stays empty and its intermediate values stay 0, so the second pass can
        // leave it out.
        if (first == width)
            continue; // an empty row blurs to nothing
        int last = width;
        // Needs no lower bound: the scan above has found a non-zero value that stops it.
        while (in[last - 1] == 0.0f)
            --last;
        // Clears what the previous row left behind, which may have reached further than this one.
        std::fill(line.begin(), line.end(), 0.0f);
        // Column x sits at line[r + x], which leaves r zeros in front for the taps that reach left
        // of column 0.
        std::copy(in + first, in + last, line.data() + r + first);
        const Span span = clampSpan(first - r, last + r);
        spans[static_cast<std::size_t>(y + r)] = span;
        const float *src = line.data() + r;
        float *dst = rows.data() + static_cast<std::ptrdiff_t>(y + r) * stride;
        for (int x = span.begin; x < span.end; x += kLanes) {
            // The widest load ends at src + stride + r, exactly the end of line, so the padding of
            // r per side can't be made smaller.
            Lanes acc = w[0] * load(src + x);
            for (int k = 1; k <= r; ++k)
                acc += w[k] * (load(src + x - k) + load(src + x + k));
            store(dst + x, acc);
        }
    }
    // Columns back into the grid; the padding columns beyond width are dropped.
    std::vector<float> out(static_cast<std::size_t>(stride));
    for (int y = 0; y < height; ++y) {
        // Starts inverted, so if no span is found the column loop doesn't run and the row is
        // written as zeros.
        int begin = stride;
        int end = 0;
        // Padded rows y to y + 2r are source rows y - r to y + r, the ones the kernel reaches from
        // output row y. The union of their spans bounds the columns that can be non-zero.
        for (int k = 0; k <= 2 * r; ++k) {
            const Span &s = spans[static_cast<std::size_t>(y + k)];
            if (s.begin < s.end) {
                begin = std::min(begin, s.begin);
                end = std::max(end, s.end);
            }
        }
        std::fill(out.begin(), out.end(), 0.0f);
        const float *centre = rows.data() + static_cast<std::ptrdiff_t>(y + r) * stride;
        for (int x = begin; x < end; x += kLanes) {
            Lanes acc = w[0] * load(centre + x);
            for (int k = 1; k <= r; ++k) {
                // One row up or down is one stride, so the paired taps here are vertical
                // neighbours of the same column.
                const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(k) * stride;
                acc += w[k] * (load(centre + x - offset) + load(centre + x + offset));
            }
            store(out.data() + x, acc);
        }
        // Overwriting grid is fine at this point because the second pass reads from rows alone.
        std::copy_n(out.data(), width, grid.data() + static_cast<std::ptrdiff_t>(y) * width);
    }
}

// The packed premultiplied colour in the byte order of format.
std::uint32_t packedColour(QColor color, QImage::Format format)
{
    // Premultiplied first, so that one scaling by coverage handles colour and alpha together.
    const QRgb premultiplied = qPremultiply(color.rgba());
    if (format != QImage::Format_RGBA8888_Premultiplied)
        return premultiplied;
    // Bytes R, G, B, A in memory, whatever the machine's byte order.
    return qFromBigEndian<quint32>(static_cast<quint32>(qRed(premultiplied)) << 24 |
                                   static_cast<quint32>(qGreen(premultiplied)) << 16 |
                                   static_cast<quint32>(qBlue(premultiplied)) << 8 |
                                   static_cast<quint32>(qAlpha(premultiplied)));
}

// Every byte of a packed colour times coverage / 255, rounded; two bytes per 32-bit lane.
std::uint32_t scalePacked(std::uint32_t colour, std::uint32_t coverage)
{
    // Each byte has 16 bits of room: 255 * 255 + 128 is 65153, so nothing carries into the
    // neighbour. Adding t >> 8 before the final shift turns division by 256 into rounded division
    // by 255: 200 at coverage 128 gives 25728, then 25828, then 100.
    auto scale = [coverage](std::uint32_t pair) {
        std::uint32_t t = pair * coverage + 0x00800080u;
        t = (t + ((t >> 8) & 0x00FF00FFu)) >> 8;
        return t & 0x00FF00FFu;
    };
    // Bytes 0 and 2 are scaled in place; bytes 1 and 3 are shifted down, scaled and shifted back.
    return scale(colour & 0x00FF00FFu) | (scale((colour >> 8) & 0x00FF00FFu) << 8);
}

std::uint32_t coverageAt(const uchar *line, int x, bool alpha8)
{
    // With alpha8 false, line must hold 32-bit pixels with alpha in the top byte, as in ARGB32.
    return alpha8 ? line[x] : reinterpret_cast<const std::uint32_t *>(line)[x] >> 24;
}

} // namespace

int blurRadius(double sigma)
{
    // Sigma 1.2 gives 4. Zero, negative and NaN sigmas give 0, which callers treat as no blur.
    return sigma > 0.0 ? static_cast<int>(std::ceil(3.0 * sigma)) : 0;
}

std::vector<float> gaussianKernel(double sigma)
{
    const int r = blurRadius(sigma);
    // A single weight of 1 leaves values as they are and avoids dividing by a sigma of 0 below.
    if (r == 0)
        return {1.0f};
    std::vector<double> weights(static_cast<std::size_t>(2 * r + 1));
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) {
        const double w = std::exp(-(k * k) / (2.0 * sigma * sigma));
        weights[static_cast<std::size_t>(k + r)] = w;
        sum += w;
    }
    // Dividing by the sum makes up for the tails cut off beyond r, so the inside of a large even
    // area keeps its level. The sum is taken in double and narrowed last to keep rounding small.
    std::vector<float> kernel(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        kernel[i] = static_cast<float>(weights[i] / sum);
    return kernel;
}

void gaussianBlur(std::vector<float> &grid, int width, int height, double sigma)
{
    // Leaves the grid untouched when there is nothing to blur.
    if (width <= 0 || height <= 0 || blurRadius(sigma) == 0)
        return;
    blurSeparable(grid, width, height, gaussianKernel(sigma));
}

void blurAlphaMask(QImage &mask, double sigma, BlurStyle style)
{
    Q_ASSERT(mask.format() == QImage::Format_Alpha8);
    const int width = mask.width();
    const int height = mask.height();
    std::vector<float> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = mask.constScanLine(y);
        // Copied line by line because QImage pads its scan lines to 4 bytes, while the grid has no
        // gaps.
        std::copy(line, line + width, grid.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    gaussianBlur(grid, width, height, sigma);
    for (int y = 0; y < height; ++y) {
        uchar *line = mask.scanLine(y);
        const float *blurred = grid.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            float value = blurred[x];
            // line[x] is still the unblurred mask here, as it is overwritten only afterwards. A
            // pixel of 255 drops to 0, and one of 128 keeps 127/255 of its blur.
            if (style == BlurStyle::Outer)
                value *= (255.0f - static_cast<float>(line[x])) / 255.0f;
            // Adding 0.5 makes the truncating cast round to nearest; the clamp catches float sums
            // slightly above 255.
            line[x] = static_cast<uchar>(std::clamp(value + 0.5f, 0.0f, 255.0f));
        }
    }
}

QImage colorizeMask(const QImage &mask, QColor color, QImage::Format format)
{
    Q_ASSERT(mask.format() == QImage::Format_Alpha8);
    // Created without a fill: the loops below write each pixel.
    QImage out(mask.size(), format);
    out.setDevicePixelRatio(mask.devicePixelRatio());
    const std::uint32_t colour = packedColour(color, format);
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *src = mask.constScanLine(y);
        auto *dst = reinterpret_cast<std::uint32_t *>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            dst[x] = scalePacked(colour, src[x]);
    }
    return out;
}

QImage blurredShadow(const QImage &shape, double sigma, BlurStyle style, QColor color,
                     QImage::Format format)
{
    Q_ASSERT(shape.format() == QImage::Format_Alpha8 ||
             shape.format() == QImage::Format_ARGB32_Premultiplied);
    Q_ASSERT(format == QImage::Format_ARGB32_Premultiplied ||
             format == QImage::Format_RGBA8888_Premultiplied);
    const bool alpha8 = shape.format() == QImage::Format_Alpha8;
    const int width = shape.width();
    const int height = shape.height();
    std::vector<float> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = shape.constScanLine(y);
        float *row = grid.data() + static_cast<std::ptrdiff_t>(y) * width;
        if (alpha8) {
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<float>(line[x]);
        } else {
            // In ARGB32 the alpha is the top byte of the native 32-bit value, so a shift reads it
            // on any byte order.
            const auto *pixels = reinterpret_cast<const std::uint32_t *>(line);
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<float>(pixels[x] >> 24);
        }
    }
    gaussianBlur(grid, width, height, sigma);

    // The filled pixel for each coverage, looked up rather than computed per pixel.
    std::array<std::uint32_t, 256> pixelFor{};
    const std::uint32_t colour = packedColour(color, format);
    for (std::uint32_t coverage = 0; coverage < pixelFor.size(); ++coverage)
        pixelFor[coverage] = scalePacked(colour, coverage);
    // Rounds and clamps to 0 to 255, which also keeps the table index in range.
    auto toCoverage = [](float value) {
        return static_cast<std::uint32_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
    };

    QImage out(shape.size(), format);
    for (int y = 0; y < height; ++y) {
        const uchar *line = shape.constScanLine(y);
        const float *blurred = grid.data() + static_cast<std::ptrdiff_t>(y) * width;
        auto *dst = reinterpret_cast<std::uint32_t *>(out.scanLine(y));
        // The style is tested once per row, and Normal has no need of the source pixels.
        if (style == BlurStyle::Normal) {
            for (int x = 0; x < width; ++x)
                dst[x] = pixelFor[toCoverage(blurred[x])];
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // Share of the pixel the shape left uncovered. Coverage is at most 255, so the
            // unsigned subtraction can't wrap.
            const float outside = static_cast<float>(255u - coverageAt(line, x, alpha8)) / 255.0f;
            dst[x] = pixelFor[toCoverage(blurred[x] * outside)];
        }
    }
    return out;
}

QImage fillFromCoverage(const std::vector<float> &coverage, int width, int height, QColor color,
                        QImage::Format format)
{
    // Same table and rounding as in blurredShadow, so equal coverage gives equal pixels from
    // either function.
    std::array<std::uint32_t, 256> pixelFor{};
    const std::uint32_t colour = packedColour(color, format);
    for (std::uint32_t c = 0; c < pixelFor.size(); ++c)
        pixelFor[c] = scalePacked(colour, c);
    QImage out(width, height, format);
    for (int y = 0; y < height; ++y) {
        // coverage must hold width x height values without gaps between rows.
        const float *row = coverage.data() + static_cast<std::ptrdiff_t>(y) * width;
        auto *dst = reinterpret_cast<std::uint32_t *>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            dst[x] = pixelFor[static_cast<std::uint32_t>(std::clamp(row[x] + 0.5f, 0.0f, 255.0f))];
    }
    return out;
}

} // namespace kestrow::gauge
