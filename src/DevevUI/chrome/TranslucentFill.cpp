#include "chrome/TranslucentFill.h"

#include <algorithm>
#include <cmath>

namespace devev {

namespace {

// Qt's raster engine blends on one thread a fill of (rows + 32) / 64 < 2 segments.
constexpr double bandRows = 64;

bool isWhole(double value)
{
    return std::floor(value) == value;
}

} // namespace

void fillTranslucent(QPainter &painter, const QRectF &rect, const QColor &color)
{
    if (color.alpha() == 255 || rect.height() <= bandRows || !isWhole(rect.top())
        || !isWhole(rect.height())) {
        painter.fillRect(rect, color);
        return;
    }
    for (double top = rect.top(); top < rect.bottom(); top += bandRows) {
        const double rows = std::min(bandRows, rect.bottom() - top);
        painter.fillRect(QRectF(rect.left(), top, rect.width(), rows), color);
    }
}

} // namespace devev
