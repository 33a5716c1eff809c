/*
 * Paints a capsule button whose opacity follows the pointer and the press. The enter and leave
 * handlers keep the hover flag and ask for a repaint, and paintEvent() takes its alpha from
 * fillAlpha(). Size and drawing both measure with titleFont(), so a font set from outside changes
 * neither.
 */
#include "chrome/LimePillButton.h"

#include "theme/Theme.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace devev {

const QFont &LimePillButton::titleFont()
{
    static const QFont font = [] {
        QFont result = Theme::systemFont(11.5, QFont::DemiBold);
        return result;
    }();
    return font;
}

LimePillButton::LimePillButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(titleFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double LimePillButton::fillAlpha() const
{
    // Pressed comes first, because the pointer is normally over the button then too.
    if (isDown())
        return 0.75;
    return hovering_ ? 0.9 : 1.0;
}

QSize LimePillButton::sizeHint() const
{
    const double width = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()));
    // The height of 22 gives end caps of radius 11, and the extra 22 in width keeps the title
    // between them.
    return {static_cast<int>(width) + 22, 22};
}

void LimePillButton::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LimePillButton::leaveEvent(QEvent *event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LimePillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withAlpha(Theme::lime(), fillAlpha()));
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2;
    painter.drawRoundedRect(bounds, radius, radius);

    const QFontMetricsF metrics(titleFont());
    const double titleWidth = metrics.horizontalAdvance(text());
    const double x = (bounds.width() - titleWidth) / 2;
    const double y = (bounds.height() - metrics.height()) / 2;
    painter.setFont(titleFont());
    painter.setPen(Theme::ink());
    // drawText() at a point expects the baseline, so the ascent is added to the top of the centred
    // line.
    painter.drawText(QPointF(x, y + metrics.ascent()), text());
}

} // namespace devev
