#include "theme/DarkAppearance.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>
#include <memory>

#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

namespace devev {
namespace {

TEST(Theme, RolesMapToTheirColours)
{
    const std::pair<Role, const QColor &> cases[] = {
        {Role::number, Theme::number()},  {Role::op, Theme::op()},
        {Role::keyword, Theme::op()},     {Role::unit, Theme::unit()},
        {Role::ref, Theme::ref()},        {Role::comment, Theme::muted()},
        {Role::variable, Theme::plain()}, {Role::text, Theme::plain()},
        {Role::label, Theme::plain()},
    };
    for (const auto &[role, color] : cases) {
        SCOPED_TRACE(static_cast<int>(role));
        EXPECT_EQ(Theme::color(role), color);
    }
}

TEST(Theme, RgbTakesTheLowThreeBytesAndTheGivenAlpha)
{
    const QColor color = Theme::rgb(0xFF123456, 0.25);
    EXPECT_EQ(color, Theme::rgb(0x00123456, 0.25));
    EXPECT_EQ(color.red(), 0x12);
    EXPECT_EQ(color.green(), 0x34);
    EXPECT_EQ(color.blue(), 0x56);
    EXPECT_NEAR(color.alphaF(), 0.25, 1e-4);
}

TEST(Theme, SmallFontIsAboutFourFifthsOfTheEditorsAndNeverBelowNine)
{
    const std::pair<double, double> cases[]
        = {{11, 9}, {12, 9}, {13, 10}, {15, 12}, {18, 14}, {30, 23}};
    for (const auto &[size, small] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Theme::smallFontSize(size), small);
        EXPECT_EQ(Theme::smallFont(size).pixelSize(), static_cast<int>(small));
        EXPECT_EQ(Theme::editorFont(size).pixelSize(), static_cast<int>(size));
    }
    EXPECT_EQ(Theme::editorFont(18).weight(), QFont::Light);
    EXPECT_EQ(Theme::smallFont(18).weight(), QFont::Normal);
}

// The brightest grey level drawn inside the rectangle.
int brightest(const QImage &image, const QRect &area)
{
    int level = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            level = std::max(level, qGray(image.pixel(x, y)));
    }
    return level;
}

TEST(Theme, ADisabledMenuItemDrawsDimmerThanAnEnabledOne)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QMenu menu;
    menu.setStyle(fusion.get());
    menu.setPalette(darkPalette());
    QAction *enabled = menu.addAction(QStringLiteral("Undo Typing"));
    QAction *disabled = menu.addAction(QStringLiteral("Redo Typing"));
    disabled->setEnabled(false);
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    QImage image(menu.size(), QImage::Format_RGB32);
    menu.render(&image);
    const int enabledLevel = brightest(image, menu.actionGeometry(enabled));
    const int disabledLevel = brightest(image, menu.actionGeometry(disabled));
    EXPECT_LT(disabledLevel, enabledLevel);
    EXPECT_LE(disabledLevel, qGray(Theme::muted().rgb()) + 8);
}

} // namespace
} // namespace devev
