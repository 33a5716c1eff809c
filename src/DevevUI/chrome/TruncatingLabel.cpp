#include "chrome/TruncatingLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace devev {

TruncatingLabel::TruncatingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TruncatingLabel::setTextColor(const QColor &color)
{
    color_ = color;
    update();
}

void TruncatingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace devev
