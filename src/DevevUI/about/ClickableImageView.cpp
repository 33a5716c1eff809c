#include "about/ClickableImageView.h"

#include <QMouseEvent>
#include <QPainter>

namespace devev {

ClickableImageView::ClickableImageView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableImageView::setImage(const QImage &image)
{
    image_ = image;
    update();
}

void ClickableImageView::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size
        = image_.deviceIndependentSize().scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                        size);
    painter.drawImage(target, image_);
}

void ClickableImageView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onClick)
        onClick();
}

} // namespace devev
