/*
 * Blurs a float grid with a Gaussian and applies that to alpha masks. The blur runs along rows
 * into a scratch grid, then along columns back into the caller's grid, so a cell costs two passes
 * of 2r + 1 weights instead of a square of them. blurAlphaMask wraps this with conversion from and
 * to bytes, and colorizeMask turns a mask into a premultiplied colour image.
 */
#include "widgets/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrow::gauge {
namespace {

// One pass along rows: out[x] = sum_k w[k] * in[x + k - r], zero outside the row. Looping over
// the kernel outside keeps the inner loop a straight multiply-add the compiler vectorises.
void blurRows(const std::vector<float> &in, std::vector<float> &out, int width, int height,
              const std::vector<float> &kernel) {
    const int r = static_cast<int>(kernel.size() / 2);
    // The loops below add into out, so it must start at zero, and it must not be the same buffer
    // as in.
    std::fill(out.begin(), out.end(), 0.0f);
    for (int y = 0; y < height; ++y) {
        const float *src = in.data() + static_cast<std::ptrdiff_t>(y) * width;
        float *dst = out.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int k = -r; k <= r; ++k) {
            const float w = kernel[static_cast<std::size_t>(k + r)];
            // These bounds keep x + k inside the row. With width 10, k = -3 gives x from 3 to 9,
            // reading 0 to 6; a shift of the full width or more gives an empty range.
            const int from = std::max(0, -k);
            const int to = std::min(width, width - k);
            for (int x = from; x < to; ++x)
                dst[x] += w * src[x + k];
        }
    }
}

// Adds whole weighted rows instead of walking down each column, so memory is read in order. Rows
// outside the grid count as zero.
void blurColumns(const std::vector<float> &in, std::vector<float> &out, int width, int height,
                 const std::vector<float> &kernel) {
    const int r = static_cast<int>(kernel.size() / 2);
    std::fill(out.begin(), out.end(), 0.0f);
    for (int y = 0; y < height; ++y) {
        float *dst = out.data() + static_cast<std::ptrdiff_t>(y) * width;
        // With height 10, r = 3 and y = 1, k runs from -1 to 3 and reads rows 0 to 4.
        const int from = std::max(-r, -y);
        const int to = std::min(r, height - 1 - y);
        for (int k = from; k <= to; ++k) {
            const float w = kernel[static_cast<std::size_t>(k + r)];
            const float *src = in.data() + static_cast<std::ptrdiff_t>(y + k) * width;
            for (int x = 0; x < width; ++x)
                dst[x] += w * src[x];
        }
    }
}

// Adding a half before the cast truncates rounds to nearest: 127.6 becomes 128. The clamp keeps
// 255 from becoming 255.5 and holds overshoot within a byte.
std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

} // namespace

int blurRadius(double sigma) {
    // Three sigmas to each side, rounded up: sigma 1.1 gives radius 4 and nine weights. Zero,
    // negative and NaN sigmas give 0, which means no blur.
    return sigma > 0.0 ? static_cast<int>(std::ceil(3.0 * sigma)) : 0;
}

std::vector<float> gaussianKernel(double sigma) {
    const int r = blurRadius(sigma);
    if (r == 0)
        return {1.0f};
    std::vector<double> weights(static_cast<std::size_t>(2 * r + 1));
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) {
        const double w = std::exp(-(k * k) / (2.0 * sigma * sigma));
        weights[static_cast<std::size_t>(k + r)] = w;
        sum += w;
    }
    std::vector<float> kernel(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        kernel[i] = static_cast<float>(weights[i] / sum);
    return kernel;
}

// The grid holds width * height values row by row.
void gaussianBlur(std::vector<float> &grid, int width, int height, double sigma) {
    if (width <= 0 || height <= 0 || blurRadius(sigma) == 0)
        return;
    const std::vector<float> kernel = gaussianKernel(sigma);
    std::vector<float> scratch(grid.size());
    blurRows(grid, scratch, width, height, kernel);
    blurColumns(scratch, grid, width, height, kernel);
}

void blurAlphaMask(QImage &mask, double sigma, BlurStyle style) {
    Q_ASSERT(mask.format() == QImage::Format_Alpha8);
    const int width = mask.width();
    const int height = mask.height();
    std::vector<float> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Copied line by line because QImage pads its scan lines, while the grid has no padding.
        const uchar *line = mask.constScanLine(y);
        std::copy(line, line + width, grid.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    gaussianBlur(grid, width, height, sigma);
    for (int y = 0; y < height; ++y) {
        uchar *line = mask.scanLine(y);
        const float *blurred = grid.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            float value = blurred[x];
            // Outer keeps the blur only where the original mask was not covered. line[x] still
            // holds the original here: a blurred 128 becomes 0 over 255, 102 over 51 and stays 128
            // over 0.
            if (style == BlurStyle::Outer)
                value *= (255.0f - static_cast<float>(line[x])) / 255.0f;
            line[x] = toByte(value);
        }
    }
}

QImage colorizeMask(const QImage &mask, QColor color) {
    Q_ASSERT(mask.format() == QImage::Format_Alpha8);
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(mask.devicePixelRatio());
    // Scaling all four premultiplied channels by the same coverage keeps each colour channel
    // within alpha, as the output format requires.
    const QRgb premultiplied = qPremultiply(color.rgba());
    const std::uint32_t channels[4] = {
        static_cast<std::uint32_t>(qAlpha(premultiplied)),
        static_cast<std::uint32_t>(qRed(premultiplied)),
        static_cast<std::uint32_t>(qGreen(premultiplied)),
        static_cast<std::uint32_t>(qBlue(premultiplied)),
    };
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *src = mask.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const std::uint32_t m = src[x];
            // (c * m) / 255 rounded, in integers.
            auto scale = [m](std::uint32_t c) {
                // For c = 200 and m = 128, t is 25728 and the result 100, as 100.39 rounds. Full c
                // and m give exactly 255.
                const std::uint32_t t = c * m + 128;
                return static_cast<int>((t + (t >> 8)) >> 8);
            };
            dst[x] = qRgba(scale(channels[1]), scale(channels[2]), scale(channels[3]),
                           scale(channels[0]));
        }
    }
    return out;
}

} // namespace kestrow::gauge
