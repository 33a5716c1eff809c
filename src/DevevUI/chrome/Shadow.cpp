/*
 * Makes soft shadows by painting a shape into a transparent image and blurring it. drawShadow()
 * takes the scale from the painter's device, shadowImage() renders with enough margin for the
 * blur, and gaussianBlur() runs one pass along rows and one along columns with the same kernel.
 */
#include "chrome/Shadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace devev {
namespace {

std::vector<float> gaussianKernel(double sigma)
{
    // Three sigmas to each side hold nearly all of the curve's weight: sigma 2 gives radius 6 and
    // 13 entries. The minimum of 1 keeps neighbours in play for a tiny sigma.
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + radius)] = static_cast<float>(w);
        sum += w;
    }
    // Scaled to a sum of 1, so an evenly coloured area keeps its value.
    for (float &w : kernel) {
        w = static_cast<float>(w / sum);
    }
    return kernel;
}

// One pass along rows (horizontal) or columns, premultiplied ARGB.
void blurPass(const QImage &source, QImage &target, const std::vector<float> &kernel,
              bool horizontal, BlurEdges edges)
{
    const int radius = static_cast<int>(kernel.size() / 2);
    const int width = source.width();
    const int height = source.height();
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                int sx = horizontal ? x + k : x;
                int sy = horizontal ? y : y + k;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                    // The skipped weight isn't shared out among the other samples, so the picture
                    // fades towards its border.
                    if (edges == BlurEdges::transparent) {
                        continue;
                    }
                    // Otherwise the border pixel is repeated: at x = 0, k = -2 reads pixel 0.
                    sx = std::clamp(sx, 0, width - 1);
                    sy = std::clamp(sy, 0, height - 1);
                }
                const QRgb p = reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx];
                const float w = kernel[static_cast<std::size_t>(k + radius)];
                a += w * static_cast<float>(qAlpha(p));
                r += w * static_cast<float>(qRed(p));
                g += w * static_cast<float>(qGreen(p));
                b += w * static_cast<float>(qBlue(p));
            }
            const auto clamp
                = [](float v) { return std::clamp(static_cast<int>(v + 0.5f), 0, 255); };
            // All four channels get the same weights and rounding, so no colour exceeds its alpha,
            // as the premultiplied format requires.
            out[x] = qRgba(clamp(r), clamp(g), clamp(b), clamp(a));
        }
    }
}

} // namespace

void gaussianBlur(QImage &image, double sigma, BlurEdges edges)
{
    if (sigma <= 0 || image.isNull()) {
        return;
    }
    // blurPass() reads and writes the rows as 32-bit premultiplied pixels, so other formats are
    // converted first.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<float> kernel = gaussianKernel(sigma);
    // A pass needs its source unchanged while it writes, hence the second image. Two one-way
    // passes equal a full two-dimensional Gaussian at far less cost.
    QImage middle(image.size(), QImage::Format_ARGB32_Premultiplied);
    blurPass(image, middle, kernel, true, edges);
    blurPass(middle, image, kernel, false, edges);
}

QImage shadowImage(const QPainterPath &shape, const QColor &color, double blurRadius,
                   double devicePixelRatio, QPointF *origin)
{
    // Sigma is half the blur radius, so 1.5 radii match the kernel's three sigmas: a radius of 8
    // gives sigma 4, a reach of 12 and a margin of 13.
    const double margin = std::ceil(blurRadius * 1.5) + 1;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(static_cast<int>(std::ceil(bounds.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(bounds.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined contents.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the blur works on the image's pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-bounds.topLeft());
        painter.fillPath(shape, color);
    }
    gaussianBlur(image, blurRadius / 2 * devicePixelRatio);
    // Set only after painting: a painter on an image that has a ratio already scales by it, and
    // the scale above would count twice.
    image.setDevicePixelRatio(devicePixelRatio);
    if (origin != nullptr) {
        *origin = bounds.topLeft();
    }
    return image;
}

void drawShadow(QPainter &painter, const QPainterPath &shape, const QColor &color,
                double blurRadius, QPointF offset)
{
    QPointF origin;
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1;
    const QImage image = shadowImage(shape, color, blurRadius, ratio, &origin);
    // The image carries its ratio, so it is drawn at its logical size, with its margin around the
    // shape.
    painter.drawImage(origin + offset, image);
}

} // namespace devev
