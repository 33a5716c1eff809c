#pragma once

#include "snake/SnakeGame.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace devev::SnakeArt {

// What one drawing pass shows: a copy of the game and the score flags.
struct Frame
{
    SnakeGame game;
    SnakeStyle style = SnakeStyle::pixel;
    std::int64_t best = 0;
    bool isNewBest = false;
    bool isFlashingNewBest = false;
};

// The card is designed at this size and scaled into its rectangle.
inline constexpr double cardWidth = 360;
inline constexpr double cardHeight = 400;
inline constexpr QRectF boardRect()
{
    return {16, 56, 328, 328};
}

const QColor &ink();
const QColor &lime();
const QColor &headLime();
// The lime 12 % of the way to the ink: every other body cell.
QColor secondBody();

// The score as the strip shows it: at least four digits.
QString paddedScore(std::int64_t score);

// The whole card in the rectangle; nothing when the rectangle is 1 point or less either way.
void draw(QPainter &painter, const Frame &frame, const QRectF &card);

// The layers, each in card space.
void drawPixelBoard(QPainter &painter, const Frame &frame);
void drawStrip(QPainter &painter, const Frame &frame);
void drawMessage(QPainter &painter, const Frame &frame);

// The lime badge with the text centred on the point; answers its rectangle.
QRectF pill(QPainter &painter, const QString &text, QPointF center, double pixel = 2);

// The font of the message's hint line.
QFont hintFont();

} // namespace devev::SnakeArt
