/*
 * Paints the Snake card from a snapshot of the game, without changing the game. The painter is
 * first scaled so that the layers can use fixed card coordinates, then the board, the score strip
 * and the message are laid over each other in that order. The message comes last because it dims
 * the board beneath it. Titles, scores and badges use the pixel font, while the hint line uses an
 * ordinary font and is measured with its metrics.
 */
#include "snake/SnakeArt.h"

#include "snake/PixelFont.h"
#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QPainterPath>

namespace devev::SnakeArt {
namespace {

struct Message
{
    QString title;
    QString hint;
    // Opacity of the ink laid over the board: at 0.6 more of the board shows through than at 0.82.
    double panelAlpha;
    double titlePixel;
};

Message message(SnakeGame::State state)
{
    switch (state) {
    case SnakeGame::State::ready:
        return {QStringLiteral("Press Space to Start"),
                QStringLiteral("Arrow Keys or WASD to Steer"), 0.6, 3};
    case SnakeGame::State::paused:
        return {QStringLiteral("Paused"), QString::fromUtf16(u"Space to Resume · Esc to Close"),
                0.82, 4};
    default:
        return {QStringLiteral("Game Over"),
                QString::fromUtf16(u"Space to Play Again · Esc to Close"), 0.82, 4};
    }
}

} // namespace

const QColor &ink()
{
    return Theme::ink();
}

const QColor &lime()
{
    return Theme::lime();
}

const QColor &headLime()
{
    static const QColor color = Theme::rgb(0xEEFF9E, 1);
    return color;
}

QColor secondBody()
{
    const QColor &from = lime();
    const QColor &to = ink();
    // Moves a channel 12 % of the way from a to b: from 200 towards 0 it gives 176.
    const auto mix = [](double a, double b) { return a + (b - a) * 0.12; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())), 1.0f);
}

QString paddedScore(std::int64_t score)
{
    // 70 becomes "0070", while 12345 keeps its five digits and makes the text wider.
    return QStringLiteral("%1").arg(score, 4, 10, QLatin1Char('0'));
}

QFont hintFont()
{
    QFont font(Theme::monospacedFamily());
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

void draw(QPainter &painter, const Frame &frame, const QRectF &card)
{
    // Returns before save(), so the painter's state stays balanced.
    if (card.width() <= 1 || card.height() <= 1) {
        return;
    }
    painter.save();
    painter.translate(card.topLeft());
    // Each axis has its own factor, so a rectangle that is not in the ratio 360 to 400 stretches
    // the card.
    painter.scale(card.width() / cardWidth, card.height() / cardHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cardPath;
    cardPath.addRoundedRect(QRectF(0, 0, cardWidth, cardHeight), 6, 6);
    painter.fillPath(cardPath, ink());
    // Cuts the square-cornered layers to the rounded card. The clip is lifted again before the
    // edge is stroked.
    painter.setClipPath(cardPath);
    drawPixelBoard(painter, frame);
    drawStrip(painter, frame);
    drawMessage(painter, frame);
    painter.setClipping(false);
    QPainterPath edge;
    // Inset by half the pen's width, so the 1 unit stroke lies wholly inside the card.
    edge.addRoundedRect(QRectF(0.5, 0.5, cardWidth - 1, cardHeight - 1), 5.5, 5.5);
    painter.setPen(QPen(Theme::rgb(0xFFFFFF, 0.07), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    painter.restore();
}

void drawPixelBoard(QPainter &painter, const Frame &frame)
{
    const SnakeGame &game = frame.game;
    const QRectF board = boardRect();
    // The cell size follows the game's own board: with 20 cells across, 328 / 20 = 16.4 units
    // each.
    const double cw = board.width() / static_cast<double>(game.width());
    const double ch = board.height() / static_cast<double>(game.height());
    const auto cellRect = [&](const SnakeCell &cell) {
        return QRectF(board.left() + static_cast<double>(cell.x) * cw,
                      board.top() + static_cast<double>(cell.y) * ch, cw, ch);
    };
    const auto inset = [](QRectF r, double by) { return r.adjusted(by, by, -by, -by); };

    painter.fillRect(board, Theme::rgb(0x000000, 0.3));
    const QColor grid = Theme::rgb(0xFFFFFF, 0.035);
    for (std::int64_t y = 0; y < game.height(); ++y) {
        for (std::int64_t x = 0; x < game.width(); ++x) {
            // Half a unit off every side leaves a gap of one unit between neighbouring cells.
            painter.fillRect(inset(cellRect({x, y}), 0.5), grid);
        }
    }
    if (game.food()) {
        painter.fillRect(inset(cellRect(*game.food()), 2.5), Theme::plain());
    }
    // Tail first, so the head is painted last; cells alternate between two shades.
    const QColor second = secondBody();
    const auto &snake = game.snake();
    for (std::size_t i = snake.size(); i-- > 0;) {
        const QColor &color = i == 0 ? headLime() : (i % 2 == 1 ? second : lime());
        painter.fillRect(inset(cellRect(snake[i]), 0.5), color);
    }
}

void drawStrip(QPainter &painter, const Frame &frame)
{
    constexpr double pixel = 2.4;
    constexpr double top = 27;
    const std::int64_t score = frame.game.score();
    const double afterLabel
        = PixelFont::draw(painter, QStringLiteral("SCORE "), {18, top}, pixel, Theme::muted());
    PixelFont::draw(painter, paddedScore(score), {afterLabel, top}, pixel, Theme::text());

    // The running score counts as the best as soon as it is higher, even if the frame's best lags
    // behind.
    const QString bestDigits = paddedScore(std::max(frame.best, score));
    const QString label = QStringLiteral("BEST ");
    const auto characters = label.size() + bestDigits.size();
    // Right-aligns the text at 342, as far from the right edge as SCORE is from the left. "BEST "
    // and four digits are 9 characters, 35 pixels of 2.4 = 84 units, so the text starts at 258.
    const double start = 342 - static_cast<double>(4 * characters - 1) * pixel;
    const double afterBest = PixelFont::draw(painter, label, {start, top}, pixel, Theme::muted());
    PixelFont::draw(painter, bestDigits, {afterBest, top}, pixel, Theme::text());

    if (frame.isFlashingNewBest) {
        pill(painter, QStringLiteral("New Best"), {180, 33});
    }
}

void drawMessage(QPainter &painter, const Frame &frame)
{
    const SnakeGame::State state = frame.game.state();
    if (state == SnakeGame::State::playing) {
        return;
    }
    const Message m = message(state);
    painter.fillRect(boardRect(), Theme::withAlpha(ink(), m.panelAlpha));

    const QFont font = hintFont();
    const QFontMetricsF metrics(font);
    const double hintWidth = metrics.horizontalAdvance(m.hint);
    const double hintHeight = metrics.height();
    // The pixel font has no small letters; without this they would come out as blanks.
    const QString title = m.title.toUpper();
    const double titleWidth = PixelFont::width(title.size(), m.titlePixel);
    const double titleHeight = 5 * m.titlePixel;

    const bool badge = state == SnakeGame::State::over && frame.isNewBest;
    // The height of the title, a gap of 10, the hint and, with a badge, 40 more: 18 for the badge
    // and 22 below it.
    const double blockHeight = titleHeight + 10 + hintHeight + (badge ? 40 : 0);
    // 220 is the middle of the board, 56 + 328 / 2. Before the first start the block sits higher,
    // around 164, above the waiting snake in the middle row.
    const double centre = state == SnakeGame::State::ready ? 56 + 0.33 * 328 : 220;
    double top = centre - blockHeight / 2;
    if (badge) {
        pill(painter, QStringLiteral("New Best"), {180, top + 9});
        top += 40;
    }
    PixelFont::draw(painter, title, {180 - titleWidth / 2, top}, m.titlePixel, Theme::text());
    painter.setFont(font);
    painter.setPen(Theme::muted());
    painter.drawText(QRectF(180 - hintWidth / 2, top + titleHeight + 10, hintWidth, hintHeight),
                     Qt::AlignLeft | Qt::AlignTop, m.hint);
}

QRectF pill(QPainter &painter, const QString &text, QPointF center, double pixel)
{
    const QString upper = text.toUpper();
    const double width = PixelFont::width(upper.size(), pixel);
    // The padding is 6 at each side. With the default pixel of 2 the letters are 10 high, which
    // leaves 4 above and below them in the 18 unit badge.
    const QRectF badge(center.x() - width / 2 - 6, center.y() - 9, width + 12, 18);
    painter.fillRect(badge, lime());
    PixelFont::draw(painter, upper, {badge.left() + 6, badge.top() + 4}, pixel, ink());
    return badge;
}

} // namespace devev::SnakeArt
