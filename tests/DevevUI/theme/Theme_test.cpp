/*
 * Checks the colours and fonts of the theme, first as plain values and then as they appear in real
 * widgets drawn into an image. The helpers brightest and contrast turn pixels into one number that
 * is held against a limit, so a palette or style that makes a control hard to see fails here even
 * when each colour is what it was meant to be.
 */
#include "theme/DarkAppearance.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace devev {
namespace {

TEST(Theme, RolesMapToTheirColours)
{
    // Some roles share a colour: keyword takes that of op, and variable, text and label all take
    // the plain one.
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
    // QColor keeps alpha in 16 bits, so 0.25 is stored as 16384 of 65535 and comes back as about
    // 0.250004; an exact comparison would fail.
    EXPECT_NEAR(color.alphaF(), 0.25, 1e-4);
}

TEST(Theme, SmallFontIsAboutFourFifthsOfTheEditorsAndNeverBelowNine)
{
    // The ratio lies a little below four fifths: 30 gives 23 and not 24, and 12 gives 9 although
    // four fifths of it is 9.6. The row for 11 stands at the lower limit.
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
    // An empty rectangle gives 0. QRect's bottom and right are still inside it, hence the <= in
    // both loops; the area has to lie within the image.
    int level = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            level = std::max(level, qGray(image.pixel(x, y)));
    }
    return level;
}

TEST(Theme, ADisabledMenuItemDrawsDimmerThanAnEnabledOne)
{
    // Declared before the menu, because setStyle does not take ownership: the style has to outlive
    // the widget that uses it.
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
    // On a dark background the text is the brightest thing in an item, so the highest level stands
    // for the text's colour.
    const int enabledLevel = brightest(image, menu.actionGeometry(enabled));
    const int disabledLevel = brightest(image, menu.actionGeometry(disabled));
    EXPECT_LT(disabledLevel, enabledLevel);
    // Being a little dimmer is not enough: the text may be at most 8 of 255 grey levels brighter
    // than the muted colour.
    EXPECT_LE(disabledLevel, qGray(Theme::muted().rgb()) + 8);
}

// The contrast of two colours as the accessibility guidelines reckon it, from 1 (none) to 21.
double contrast(const QColor &a, const QColor &b)
{
    // Undoes the sRGB curve for each channel before weighting, since the ratio is defined on
    // linear light; the three weights add up to 1.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
               + 0.0722 * channel(c.blueF());
    };
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    // Lighter goes over darker, so the order of the arguments does not matter. White on black
    // gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (lighter + 0.05) / (darker + 0.05);
}

// A check box shows on the window whether it is ticked or not: its box stands out from the
// background at least as far as the guidelines ask of a control's parts (3 to 1).
TEST(Theme, ACheckBoxShowsOnTheWindowTickedOrNot)
{
    const std::unique_ptr<QStyle> style = darkStyle();
    ASSERT_TRUE(style);
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        QCheckBox box(QStringLiteral("Organise Sheets in Folders"));
        box.setStyle(style.get());
        box.setPalette(darkPalette());
        box.setAutoFillBackground(true);
        box.setChecked(ticked);
        box.ensurePolished();
        box.resize(box.sizeHint());
        QImage image(box.size(), QImage::Format_RGB32);
        box.render(&image);
        QStyleOptionButton option;
        option.initFrom(&box);
        // The style itself says where it draws the box, so the test does not depend on its size or
        // margins.
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        ASSERT_FALSE(indicator.isEmpty());
        // The strongest contrast within the box's outer ring of pixels: its edge.
        double edge = 1;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                // Takes the two outermost pixels on each side. The inside is left out, so a bright
                // tick cannot make up for an edge that is too faint.
                const bool ring = x - indicator.left() < 2 || indicator.right() - x < 2
                                  || y - indicator.top() < 2 || indicator.bottom() - y < 2;
                if (ring)
                    edge = std::max(edge, contrast(image.pixelColor(x, y), Theme::tintBase()));
            }
        }
        EXPECT_GE(edge, 3.0);
    }
}

} // namespace
} // namespace devev
