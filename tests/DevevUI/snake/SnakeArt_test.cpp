/*
 * Checks the game's drawing by numbers and pixels, without showing a window. The layout and text
 * measures are compared as plain values. Glyphs and the card are painted into images, and single
 * pixels are then read back, so the tests depend on the exact origin and cell size the drawing
 * uses.
 */
#include "snake/PixelFont.h"
#include "snake/SnakeArt.h"
#include "snake/SnakeOverlayView.h"
#include "testsupport/ui/WidgetTesting.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QImage>

namespace devev::testing {
namespace {

TEST(SnakeOverlayLayout, TheCardFitsTheWindowWithoutGrowing)
{
    // The card is 360 by 400 at most and shrinks in proportion. For 300 by 300 the factor is
    // 0.625, which gives 225 by 250. It is centred across, and down it sits 9 below the centre:
    // (300 - 250) / 2 + 9 = 34.
    const std::pair<QSizeF, QRectF> rows[] = {
        {{600, 500}, {120, 59, 360, 400}},
        {{300, 300}, {38, 34, 225, 250}}, // 37.5 rounds away from zero
        {{2000, 2000}, {820, 809, 360, 400}},
        {{40, 60}, {2, 19, 36, 40}}, // never below a tenth
    };
    for (const auto &[bounds, expected] : rows) {
        EXPECT_EQ(SnakeOverlayView::cardRect(bounds), expected)
            << bounds.width() << "x" << bounds.height();
    }
}

// The lit pixels of a text drawn at pixel size 1 on a transparent image.
QImage drawn(const QString &text, double *end)
{
    // White on transparent lets the alpha value alone tell whether a pixel was drawn.
    QImage image(100, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    *end = PixelFont::draw(painter, text, {0, 0}, 1, Qt::white);
    return image;
}

TEST(SnakePixelFont, DrawsItsGlyphsAndLeavesUnknownCharactersBlank)
{
    // A glyph is 3 wide with a gap of 1, and the last gap is not counted: (20 × 4 - 1) × 3 = 237.
    // No characters give 0, not a negative gap.
    EXPECT_DOUBLE_EQ(PixelFont::width(20, 3), 237); // "PRESS SPACE TO START"
    EXPECT_DOUBLE_EQ(PixelFont::width(0, 3), 0);

    double end = 0;
    const QImage seven = drawn(QStringLiteral("7"), &end);
    // The end position does include the gap, 3 + 1, so the next text can start there.
    EXPECT_DOUBLE_EQ(end, 4);
    // ### / ..# / ..# / ..# / ..#
    const char *rows[] = {"###", "..#", "..#", "..#", "..#"};
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(qAlpha(seven.pixel(x, y)) != 0, rows[y][x] == '#') << x << "," << y;
        }
    }
    for (const QString &unknown : {QStringLiteral("?"), QStringLiteral("a")}) {
        const QImage blank = drawn(unknown, &end);
        EXPECT_DOUBLE_EQ(end, 4);
        bool lit = false;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 100; ++x) {
                lit = lit || qAlpha(blank.pixel(x, y)) != 0;
            }
        }
        EXPECT_FALSE(lit) << unknown.toStdString();
    }
    EXPECT_TRUE(PixelFont::glyph(QChar(0x00B7)));
    EXPECT_EQ(*PixelFont::glyph(QLatin1Char('W')), (PixelFont::Glyph{5, 5, 7, 7, 5}));
}

TEST(SnakeArt, ScoresArePaddedAndTheBadgeIsSizedByItsText)
{
    // Four digits are the least, not the limit: a longer score is shown whole.
    EXPECT_EQ(SnakeArt::paddedScore(0), QStringLiteral("0000"));
    EXPECT_EQ(SnakeArt::paddedScore(42), QStringLiteral("0042"));
    EXPECT_EQ(SnakeArt::paddedScore(12345), QStringLiteral("12345"));
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QRectF badge = SnakeArt::pill(painter, QStringLiteral("New Best"), {180, 33});
    // The given point is the centre: 143 + 74 / 2 = 180 and 24 + 18 / 2 = 33.
    EXPECT_EQ(badge, QRectF(143, 24, 74, 18));
}

// The card drawn at its design size on black.
QImage card(const SnakeArt::Frame &frame, QRectF rect = {0, 0, 360, 400})
{
    QImage image(360, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    SnakeArt::draw(painter, frame, rect);
    return image;
}

TEST(SnakeArt, DrawsTheSnakeHeadLastAndTheFoodAndNoMessageWhilePlaying)
{
    SnakeGame game(20, 20, [](std::int64_t) { return 0; }); // food at (1,1)
    game.start();
    const QImage image = card({game});
    // Maps a cell to a pixel near its middle. The board starts at (16, 56) and a cell is 16.4
    // wide, so cell (10, 10) is read at (188, 228).
    const auto centre = [](int x, int y) {
        return QPoint(static_cast<int>(16 + x * 16.4 + 8), static_cast<int>(56 + y * 16.4 + 8));
    };
    EXPECT_EQ(image.pixelColor(centre(10, 10)).rgb(), SnakeArt::headLime().rgb());
    // The two body cells have different colours, so a swap of their order would show.
    EXPECT_EQ(image.pixelColor(centre(9, 10)).rgb(), SnakeArt::secondBody().rgb());
    EXPECT_EQ(image.pixelColor(centre(8, 10)).rgb(), SnakeArt::lime().rgb());
    EXPECT_EQ(image.pixelColor(centre(1, 1)).rgb(), Theme::plain().rgb());

    // A ready game covers the board with the message panel: the head shows through dimmed.
    game.reset();
    const QImage ready = card({game});
    EXPECT_NE(ready.pixelColor(centre(10, 10)).rgb(), SnakeArt::headLime().rgb());
}

TEST(SnakeArt, DrawsNothingIntoARectangleOfOnePointOrLess)
{
    const SnakeGame game(20, 20);
    // One side is too small in each: the width in the first, the height in the second.
    for (const QRectF &rect : {QRectF(0, 0, 1, 400), QRectF(0, 0, 360, 0.5)}) {
        const QImage image = card({game}, rect);
        bool drawnAnything = false;
        // Looks at each seventh pixel from row and column 0 on, so a strip 1 wide at the left edge
        // is still met.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                drawnAnything = drawnAnything || image.pixel(x, y) != qRgb(0, 0, 0);
            }
        }
        EXPECT_FALSE(drawnAnything);
    }
}

} // namespace
} // namespace devev::testing
