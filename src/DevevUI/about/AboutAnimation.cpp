/*
 * Draws the application icon's animation from formulas, one picture for each moment t between 0
 * and 1. Three curves turn t into the tile's scale, the plus sign's turn and the dots' flight, and
 * frame() passes their values to the two drawing helpers. The icon sequence, the finished icon and
 * the generated GIF all come from frame(), with different tile sizes, backgrounds and moments. A
 * user's GIF takes another path: it is read and decoded under size limits and handed back as
 * images with matching delays.
 */
#include "about/AboutAnimation.h"

#include "about/GifCodec.h"
#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace devev::AboutAnimation {
namespace {

// With this value tileScale() climbs from 0 to a peak of about 1.1 near t = 0.145 before it falls
// back to 1.
constexpr double overshoot = 1.70158;
constexpr double tileCornerRatio = 185.0 / 824.0;
constexpr int burstDots = 10;
// The shortest time a frame of a user's GIF stays on screen, and the time of a frame without any.
constexpr double shortestCustomDelay = 0.02;
constexpr double missingCustomDelay = 0.1;

void drawDots(QPainter &painter, double b, double size, double tileSide)
{
    const double centre = size / 2;
    const double radius = (1 - 0.5 * b) * 0.032 * size;
    // The dots start inside the tile, whose half side is 0.5 * tileSide, and end near the
    // picture's edge: at size 192 with the icon's tile of about 154.5, the distance grows from
    // about 69.5 to 93.1.
    const double start = 0.45 * tileSide;
    const double distance = start + (0.97 * centre - start) * b;
    QColor colour = lime();
    colour.setAlphaF(float(1 - b));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int k = 0; k < burstDots; ++k) {
        const double angle = 2 * std::numbers::pi * k / burstDots + 0.3;
        painter.drawEllipse(
            QPointF(centre + distance * std::cos(angle), centre + distance * std::sin(angle)),
            radius, radius);
    }
}

void drawTileAndPlus(QPainter &painter, double size, double side, double turn)
{
    const double centre = size / 2;
    const double corner = tileCornerRatio * side;
    QPainterPath tile;
    tile.setFillRule(Qt::WindingFill);
    tile.addRoundedRect(QRectF((size - side) / 2, (size - side) / 2, side, side), corner, corner);
    painter.fillPath(tile, lime());

    painter.save();
    painter.translate(centre, centre);
    painter.rotate(turn * 180.0);
    const double length = 0.56 * side;
    const double thickness = 0.145 * side;
    QPainterPath plus;
    // The two bars overlap in the middle; under the default odd-even rule that overlap would be
    // left as a hole.
    plus.setFillRule(Qt::WindingFill);
    plus.addRoundedRect(QRectF(-length / 2, -thickness / 2, length, thickness), thickness / 2,
                        thickness / 2);
    plus.addRoundedRect(QRectF(-thickness / 2, -length / 2, thickness, length), thickness / 2,
                        thickness / 2);
    painter.fillPath(plus, ink());
    painter.restore();
}

} // namespace

QColor lime()
{
    return QColor::fromRgbF(223 / 255.0f, 1.0f, 87 / 255.0f);
}

QColor ink()
{
    return QColor::fromRgbF(23 / 255.0f, 34 / 255.0f, 26 / 255.0f);
}

double turnProgress(double t)
{
    // The turn takes 0.35 of the timeline: t = 0.375 gives g = 0.5, where both cubic halves meet
    // at 0.5.
    const double g = (t - 0.2) / 0.35;
    if (g <= 0)
        return 0;
    if (g > 1)
        return 1;
    if (g < 0.5)
        return 4 * g * g * g;
    return 1 - 0.5 * std::pow(2 - 2 * g, 3);
}

double burstProgress(double t)
{
    return std::clamp((t - 0.5) / 0.3, 0.0, 1.0);
}

double tileScale(double t)
{
    if (t > 0.8)
        return 1;
    // x runs from -1 to 0 over the first quarter and then stays at 0, which makes the result
    // exactly 1.
    const double x = std::clamp(4 * t, 0.0, 1.0) - 1;
    return 1 + (overshoot + 1) * x * x * x + overshoot * x * x;
}

QImage frame(double t, int size, bool background, double tileFraction)
{
    if (size <= 0)
        return {};
    QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage has uninitialised pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    const double s = size;
    const double tileSide = tileFraction * s;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is described with y upwards and angles counter-clockwise, as on paper.
    painter.translate(0, s);
    // Together with the translation this maps y to s - y, so a positive rotation turns the plus
    // counter-clockwise on screen.
    painter.scale(1, -1);
    if (background)
        painter.fillRect(QRectF(0, 0, s, s), ink());

    const double b = burstProgress(t);
    if (b > 0 && b < 1)
        drawDots(painter, b, s, tileSide);

    // The tile hides the inner part of the dots: they seem to come out from under its edge.
    const double side = tileSide * tileScale(t);
    if (side > 1)
        drawTileAndPlus(painter, s, side, turnProgress(t));
    // The returned image is made before the local painter is destroyed, so the painter has to let
    // go of it first.
    painter.end();
    return image;
}

std::vector<QImage> frames(int size)
{
    std::vector<QImage> out;
    out.reserve(frameCount);
    for (int i = 0; i < frameCount; ++i) {
        // Dividing by 47 makes the last t exactly 1. A frame that cannot be created is left out,
        // so the result may be shorter or empty.
        QImage image = frame(double(i) / (frameCount - 1), size, false, iconTileFraction);
        if (!image.isNull())
            out.push_back(std::move(image));
    }
    return out;
}

QImage iconImage(int size)
{
    // At t = 1 the scale is 1, the turn is complete and the dots are gone.
    QImage image = frame(1, size, false, iconTileFraction);
    if (!image.isNull())
        return image;
    QImage stand(std::max(size, 1), std::max(size, 1), QImage::Format_RGBA8888_Premultiplied);
    stand.fill(ink());
    return stand;
}

QByteArray makeGIF(int size, int frames, double frameDelay)
{
    // One frame would divide by zero below, where t is i / (frames - 1).
    if (frames < 2)
        return {};
    // GIF delays are whole hundredths of a second: 0.04 becomes 4, and 0.033 is rounded to 3.
    const int centiseconds = int(std::lround(frameDelay * 100));
    std::vector<gif::EncodedFrame> encoded;
    encoded.reserve(std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        QImage image = frame(double(i) / (frames - 1), size, true, gifTileFraction);
        if (!image.isNull())
            encoded.push_back({std::move(image), centiseconds});
    }
    return gif::encode(encoded, 0);
}

std::optional<CustomFrames> customFrames(const std::optional<QString> &dataDirectory)
{
    if (!dataDirectory)
        return std::nullopt;
    // Read as every file of the data folder is: a regular file reached inside the folder, so a
    // pipe, a device or a link leading elsewhere gives the built-in animation, and a bounded one,
    // so that opening About neither holds the window nor exhausts the memory.
    const auto bytes
        = platform::readWholeFile(QDir(*dataDirectory).filePath(QStringLiteral("about.gif")),
                                  largestCustomFile, *dataDirectory);
    if (!bytes)
        return std::nullopt;
    const auto decoded = gif::decode(*bytes, largestCustomDecodedBytes);
    if (!decoded || decoded->frames.empty())
        return std::nullopt;
    CustomFrames out;
    for (const gif::DecodedFrame &decodedFrame : decoded->frames) {
        // A stated delay of 0 is raised to 0.02 s below, whereas a missing one becomes 0.1 s.
        const double delay = decodedFrame.delayCentiseconds
                                 ? *decodedFrame.delayCentiseconds / 100.0
                                 : missingCustomDelay;
        out.images.push_back(decodedFrame.image);
        out.delays.push_back(std::max(delay, shortestCustomDelay));
    }
    return out;
}

} // namespace devev::AboutAnimation
