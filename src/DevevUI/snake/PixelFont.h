#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QString>

namespace devev::PixelFont {

// Five rows of three columns, top row first; bit 4 lights the left column, 2 the middle, 1 the
// right.
using Glyph = std::array<unsigned char, 5>;

// The glyph of a character: digits, capital letters, the middle dot and the space; nothing for
// any other character.
std::optional<Glyph> glyph(QChar character);

// The width of a text of n characters: three columns a character and one between them.
double width(qsizetype characters, double pixel);

// Draws the text from its top-left corner with square pixels of the size, and answers where the
// next character would start. A character without a glyph leaves a blank cell of the same width.
double draw(QPainter &painter, const QString &text, QPointF topLeft, double pixel,
            const QColor &color);

} // namespace devev::PixelFont
