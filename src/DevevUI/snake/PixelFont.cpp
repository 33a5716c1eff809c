/*
 * Draws text as small filled squares from two built-in tables of 3 by 5 bitmaps. The drawing loop
 * looks up each character, fills one square per set bit and moves on by four pixels, three columns
 * and a blank one. The width calculation uses the same pitch without the final blank, so text is
 * only centred properly when it is measured and drawn with the same pixel size.
 */
#include "snake/PixelFont.h"

#include <algorithm>

namespace devev::PixelFont {

std::optional<Glyph> glyph(QChar character)
{
    static constexpr Glyph digits[] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    static constexpr Glyph letters[] = {
        {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7},
        {7, 4, 6, 4, 4}, {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2},
        {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7}, {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2},
        {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5}, {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2},
        {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5}, {5, 5, 2, 2, 2},
        {7, 1, 2, 4, 7},
    };
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9') {
        return digits[c - u'0'];
    }
    if (c >= u'A' && c <= u'Z') {
        return letters[c - u'A'];
    }
    if (c == u'\u00B7') {
        return Glyph{0, 0, 2, 0, 0};
    }
    if (c == u' ') {
        return Glyph{0, 0, 0, 0, 0};
    }
    return std::nullopt;
}

double width(qsizetype characters, double pixel)
{
    // Three characters take 4 * 3 - 1 = 11 pixels; the floor of 0 keeps an empty text from
    // measuring -1.
    return static_cast<double>(std::max<qsizetype>(0, 4 * characters - 1)) * pixel;
}

double draw(QPainter &painter, const QString &text, QPointF topLeft, double pixel,
            const QColor &color)
{
    double x = topLeft.x();
    for (const QChar character : text) {
        const Glyph rows = glyph(character).value_or(Glyph{0, 0, 0, 0, 0});
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The mask runs through 4, 2 and 1, so a row value of 5 lights the left and right
                // columns.
                if ((rows[static_cast<std::size_t>(row)] & (4 >> column)) != 0) {
                    painter.fillRect(
                        QRectF(x + column * pixel, topLeft.y() + row * pixel, pixel, pixel), color);
                }
            }
        }
        x += 4 * pixel;
    }
    return x;
}

} // namespace devev::PixelFont
