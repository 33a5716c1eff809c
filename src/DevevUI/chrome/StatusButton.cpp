/*
 * Draws a button as one line of text, cut with an ellipsis at the right when the widget is
 * narrower than the text. setTitle stores the text, font and colour and asks for a new layout,
 * while sizeHint measures the text and keeps the result.
 */
#include "chrome/StatusButton.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace devev {

StatusButton::StatusButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void StatusButton::setTitle(const QString &title, const QFont &font, const QColor &color)
{
    setText(title);
    setFont(font);
    color_ = color;
    updateGeometry();
    update();
}

void StatusButton::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QSize StatusButton::sizeHint() const
{
    // The default size is invalid, so the first call measures. The colour is not compared because
    // it cannot change the size.
    if (hint_.isValid() && hintText_ == text() && hintFont_ == font())
        return hint_;
    const QFontMetricsF metrics(font());
    hintText_ = text();
    hintFont_ = font();
    // An advance of 40.3 gives 41 + 2 = 43 pixels.
    hint_ = {static_cast<int>(std::ceil(metrics.horizontalAdvance(hintText_))) + 2,
             static_cast<int>(std::ceil(metrics.height()))};
    return hint_;
}

void StatusButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = color_;
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.5f);
    painter.setPen(color);
    painter.setFont(font());
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width());
    painter.drawText(QRectF(rect()), static_cast<int>(alignment_ | Qt::AlignVCenter), shown);
}

} // namespace devev
