/*
 * Draws a dot and a fixed notice text as one button, the text turning lime while the pointer is
 * over it. Painting takes its geometry from dotRect and labelRect, and sizeHint repeats the same
 * horizontal spacing as a fixed sum, so the three must change together.
 */
#include "chrome/UpdateNoticeButton.h"

#include "theme/Theme.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace devev {

const QString &UpdateNoticeButton::noticeText()
{
    static const QString text = QStringLiteral("Update Available");
    return text;
}

namespace {

// Measuring and painting share this font; a different one in either place would make the text miss
// its rectangle.
QFont noticeFont()
{
    return Theme::systemFont(11, QFont::Medium);
}

} // namespace

UpdateNoticeButton::UpdateNoticeButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(noticeText());
}

QRectF UpdateNoticeButton::dotRect() const
{
    // At the hinted height of 18 the dot's top is (18 - 7) / 2 = 5.5.
    return {1, (height() - dotSize) / 2, dotSize, dotSize};
}

QRectF UpdateNoticeButton::labelRect() const
{
    const QFontMetricsF metrics(noticeFont());
    const double textWidth = std::ceil(metrics.horizontalAdvance(noticeText()));
    const double textHeight = metrics.height();
    // The text starts at 1 + 7 + 6 = 14.
    return {dotRect().right() + 6, (height() - textHeight) / 2, textWidth, textHeight};
}

QSize UpdateNoticeButton::sizeHint() const
{
    const double textWidth = std::ceil(QFontMetricsF(noticeFont()).horizontalAdvance(noticeText()));
    // The 16 is the 14 before the text and 2 spare after it.
    return {static_cast<int>(textWidth) + 16, 18};
}

void UpdateNoticeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::lime());
    painter.drawEllipse(dotRect());
    painter.setFont(noticeFont());
    painter.setPen(hovering_ ? Theme::lime() : Theme::result());
    painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter, noticeText());
}

void UpdateNoticeButton::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UpdateNoticeButton::leaveEvent(QEvent *event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace devev
