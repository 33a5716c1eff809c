// One icon: the windows, the taskbar, the tray and the desktop entry show the icon the About
// window draws, a lime rounded tile with an ink plus.
#include "about/AboutAnimation.h"
#include "app/AppIcon.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

namespace devev::testing {
namespace {

TEST(AppIcon, TheWindowsIconIsTheDrawnIconAtEverySize)
{
    const QIcon icon = appIcon();
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage shown = icon.pixmap(QSize(size, size))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawn
            = AboutAnimation::iconImage(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown.size(), QSize(size, size));
        EXPECT_EQ(shown, drawn);
    }
    // The middle is the ink plus on the lime tile, a quarter in from a corner the tile alone.
    const QImage large = icon.pixmap(QSize(256, 256)).toImage();
    EXPECT_EQ(large.pixelColor(128, 128).rgb(), AboutAnimation::ink().rgb());
    EXPECT_EQ(large.pixelColor(64, 64).rgb(), AboutAnimation::lime().rgb());
}

struct SvgRect
{
    double x, y, width, height, radius;
    QString fill;
};

std::vector<SvgRect> rectsOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<SvgRect> rects;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("rect")) {
            const auto value = [&](const char *name) {
                return xml.attributes().value(QLatin1String(name)).toDouble();
            };
            rects.push_back({value("x"), value("y"), value("width"), value("height"), value("rx"),
                             xml.attributes().value(QLatin1String("fill")).toString().toUpper()});
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return rects;
}

TEST(AppIcon, TheDesktopEntrysIconIsTheSameDrawing)
{
    // The drawing of a 256-pixel icon: the tile, then the plus's two bars.
    const double side = AboutAnimation::iconTileFraction * 256;
    const double length = 0.56 * side;
    const double thickness = 0.145 * side;
    const std::vector<SvgRect> rects = rectsOf(QStringLiteral(DEVEV_DESKTOP_ICON));
    ASSERT_EQ(rects.size(), 3u);
    const QString lime = AboutAnimation::lime().name().toUpper();
    const QString ink = AboutAnimation::ink().name().toUpper();

    EXPECT_EQ(rects[0].fill, lime);
    EXPECT_NEAR(rects[0].x, (256 - side) / 2, 0.01);
    EXPECT_NEAR(rects[0].width, side, 0.01);
    EXPECT_NEAR(rects[0].height, side, 0.01);
    EXPECT_NEAR(rects[0].radius, 185 * side / 824, 0.01);
    for (const SvgRect &bar : {rects[1], rects[2]}) {
        EXPECT_EQ(bar.fill, ink);
        EXPECT_NEAR(std::max(bar.width, bar.height), length, 0.01);
        EXPECT_NEAR(std::min(bar.width, bar.height), thickness, 0.01);
        EXPECT_NEAR(bar.x + bar.width / 2, 128, 0.01);
        EXPECT_NEAR(bar.y + bar.height / 2, 128, 0.01);
        EXPECT_NEAR(bar.radius, thickness / 2, 0.01);
    }
    EXPECT_NE(rects[1].width > rects[1].height, rects[2].width > rects[2].height);
}

} // namespace
} // namespace devev::testing
