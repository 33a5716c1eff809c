#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace devev {

// Fills the rectangle as QPainter::fillRect does, pixel for pixel, but in bands of fewer rows than
// Qt's raster engine hands to its thread pool. The engine blends a translucent fill of 96 rows or
// more on that pool's threads, and the first such fill starts them: milliseconds of the window's
// first frame spent waiting for threads to be made and scheduled, to blend a few thousand pixels.
// The bands split only at whole rows of a rectangle whose top and height are whole numbers, so no
// row is blended twice nor left out; any other rectangle is filled in one piece.
void fillTranslucent(QPainter &painter, const QRectF &rect, const QColor &color);

} // namespace devev
