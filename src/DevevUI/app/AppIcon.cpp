#include "app/AppIcon.h"

#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace devev {

namespace {

QPixmap iconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath square;
    square.addRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.2, s * 0.2);
    painter.fillPath(square, Theme::ink());
    // The two bars of "=".
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::lime());
    const double barWidth = s * 0.46, barHeight = s * 0.09, left = (s - barWidth) / 2;
    painter.drawRoundedRect(QRectF(left, s * 0.38, barWidth, barHeight), barHeight / 2,
                            barHeight / 2);
    painter.drawRoundedRect(QRectF(left, s * 0.53, barWidth, barHeight), barHeight / 2,
                            barHeight / 2);
    return pixmap;
}

} // namespace

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64, 128, 256})
        icon.addPixmap(iconPixmap(size));
    return icon;
}

} // namespace devev
