// The banded fill of the drawer's shade and the results divider: the same pixels as one fillRect,
// whatever the rectangle, colour and antialiasing.
#include "chrome/TranslucentFill.h"

#include <gtest/gtest.h>

#include <QImage>

namespace devev::testing {
namespace {

struct FillCase
{
    const char *name;
    QRectF rect;
    QColor color;
    bool antialiased;
};

QImage paintedWith(const FillCase &fill, bool banded)
{
    QImage image(260, 620, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x14, 0x15, 0x18));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, fill.antialiased);
    // A pattern under the fill, so that a row blended twice or missed shows.
    for (int y = 0; y < image.height(); y += 7)
        painter.fillRect(QRect(0, y, image.width(), 3), QColor(0x2A, 0x2C, 0x31));
    if (banded)
        fillTranslucent(painter, fill.rect, fill.color);
    else
        painter.fillRect(fill.rect, fill.color);
    painter.end();
    return image;
}

TEST(TranslucentFill, PaintsTheSamePixelsAsOneFillOfTheWholeRectangle)
{
    const QColor shade(0, 0, 0, 46);
    const QColor rule(255, 255, 255, 19);
    const FillCase cases[] = {
        {"the drawer's shade", QRectF(0, 0, 200, 516), shade, false},
        {"rows a whole number of bands", QRectF(10, 20, 100, 512), shade, false},
        {"fewer rows than a band", QRectF(10, 20, 100, 40), shade, false},
        {"the divider, half a pixel in, antialiased", QRectF(180.5, 3, 1, 600), rule, true},
        {"a fractional top, in one piece", QRectF(5, 2.5, 50, 300.25), rule, true},
        {"an opaque colour", QRectF(0, 0, 200, 516), QColor(0x87, 0x8B, 0x93), false},
        {"reaching past the image", QRectF(-10, 100, 300, 700), shade, false},
        {"empty", QRectF(10, 10, 0, 300), shade, false},
    };
    for (const FillCase &fill : cases) {
        EXPECT_EQ(paintedWith(fill, true), paintedWith(fill, false)) << fill.name;
    }
}

} // namespace
} // namespace devev::testing
