/*
 * Draws a small button as a ringed glyph or a painted symbol, and times the tip that belongs to
 * it. Entering starts a single-shot timer; when it fires with the pointer still there, the text
 * goes to the shared HoverTip. Leaving, pressing and hiding all end in hideTip(), which cancels
 * both a pending and a visible tip.
 */
#include "chrome/HelpButton.h"

#include "chrome/HoverTip.h"
#include "theme/Theme.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

namespace devev {

namespace {

constexpr double symbolPointSize = 13;

// A gear: a ring with eight teeth and a hole, in the box of the symbol size.
void drawGear(QPainter &painter, QPointF centre, const QColor &color)
{
    // Sixteen short edges alternate between the outer radius, 6.5, and the inner one, 4.68, one
    // every 22.5 degrees. Each spans 9.375 degrees to either side of its angle, 18.75 in all, and
    // the remaining 3.75 degrees become the slanted flank to the next edge.
    const double outer = symbolPointSize / 2;
    const double inner = outer * 0.72;
    QPainterPath gear;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = i * std::numbers::pi / teeth;
        const double radius = (i % 2 == 0) ? outer : inner;
        const double half = std::numbers::pi / teeth / 2.4;
        const QPointF a(centre.x() + radius * std::cos(angle - half),
                        centre.y() + radius * std::sin(angle - half));
        const QPointF b(centre.x() + radius * std::cos(angle + half),
                        centre.y() + radius * std::sin(angle + half));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, outer * 0.32, outer * 0.32);
    // With the odd-even rule the inner circle, lying inside the outline, is cut out as a hole
    // instead of being filled.
    gear.setFillRule(Qt::OddEvenFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(gear);
}

// A window outline with its left column marked: the drawer toggle.
void drawSidebar(QPainter &painter, QPointF centre, const QColor &color)
{
    const QRectF box(centre.x() - 8, centre.y() - 6.5, 16, 13);
    painter.setPen(QPen(color, 1.2));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width of 1.2, so the stroke stays within the box.
    painter.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 2.5, 2.5);
    painter.drawLine(QPointF(box.left() + 5.5, box.top() + 0.6),
                     QPointF(box.left() + 5.5, box.bottom() - 0.6));
    painter.setPen(QPen(color, 1.0));
    // Three marks at 3.5, 5.5 and 7.5 below the top, short enough to stay left of the dividing
    // line at 5.5.
    for (int row = 0; row < 3; ++row) {
        const double y = box.top() + 3.5 + row * 2;
        painter.drawLine(QPointF(box.left() + 2, y), QPointF(box.left() + 4, y));
    }
}

} // namespace

HelpButton::HelpButton(QString glyph, QWidget *parent)
    : QAbstractButton(parent)
    , glyph_(std::move(glyph))
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(hoverDelayMilliseconds);
    connect(&tipTimer_, &QTimer::timeout, this, [this] {
        // Checked again when the timer fires, since setHoverText() can remove the text during the
        // wait without stopping the timer.
        if (hovering_ && hoverText_)
            HoverTip::shared().show(*hoverText_, this);
    });
}

bool HelpButton::hasSymbol(const QString &name)
{
    // paintEvent() draws the sidebar for any name accepted here other than "gearshape", so a new
    // name needs its own branch there.
    return name == QLatin1String("gearshape") || name == QLatin1String("sidebar.left");
}

void HelpButton::setGlyph(QString glyph)
{
    glyph_ = std::move(glyph);
    update();
}

void HelpButton::setSymbol(std::optional<QString> symbol)
{
    symbol_ = std::move(symbol);
    update();
}

void HelpButton::setHoverText(std::optional<QString> text)
{
    hoverText_ = std::move(text);
    // Qt's own tool tip stays empty, so it can't appear beside the shared panel.
    setToolTip({});
    setAccessibleDescription(hoverText_.value_or(QString()));
    // Only a tip already showing for this button is touched; another button's stays.
    if (HoverTip::shared().owner() == this) {
        if (hoverText_)
            HoverTip::shared().show(*hoverText_, this);
        else
            hideTip();
    }
}

void HelpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor &color = hovering_ ? Theme::text() : Theme::muted();
    const QPointF centre = QRectF(rect()).center();
    // A symbol name that can't be drawn falls through to the ring and glyph.
    if (symbol_ && hasSymbol(*symbol_)) {
        if (*symbol_ == QLatin1String("gearshape"))
            drawGear(painter, centre, color);
        else
            drawSidebar(painter, centre, color);
        return;
    }
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    painter.setFont(Theme::systemFont(11, QFont::Medium));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, glyph_);
}

void HelpButton::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    update();
    tipTimer_.stop();
    if (hoverText_)
        tipTimer_.start();
    QAbstractButton::enterEvent(event);
}

void HelpButton::leaveEvent(QEvent *event)
{
    hovering_ = false;
    update();
    hideTip();
    QAbstractButton::leaveEvent(event);
}

void HelpButton::mousePressEvent(QMouseEvent *event)
{
    // The tip doesn't come back after the click until the pointer enters again.
    hideTip();
    QAbstractButton::mousePressEvent(event);
}

void HelpButton::hideEvent(QHideEvent *event)
{
    // The tip is a window of its own and wouldn't disappear along with the button.
    hideTip();
    QAbstractButton::hideEvent(event);
}

void HelpButton::hideTip()
{
    tipTimer_.stop();
    HoverTip::shared().hideFor(this);
}

} // namespace devev
