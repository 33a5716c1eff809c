#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace devev {

// Drop shadows as the interface draws them: the shape's silhouette in the shadow colour, blurred
// with a Gaussian whose standard deviation is half the blur radius, moved by the offset. Offsets
// are in screen terms: a positive y puts the shadow below the shape.

// What the blur sees beyond the image's edges: nothing (so edges fade out, as a shadow's do) or
// the edge pixels repeated (so a full picture keeps its colour up to its borders).
enum class BlurEdges { transparent, clamped };

// Blurs the image in place with a separable Gaussian of the standard deviation (in pixels).
void gaussianBlur(QImage &image, double sigma, BlurEdges edges = BlurEdges::transparent);

// The shadow image of a shape: the silhouette filled in `color`, blurred for `blurRadius`, with
// room for the blur around it. `origin` receives where the image's top-left corner goes, in the
// shape's coordinates (before the offset is added).
QImage shadowImage(const QPainterPath &shape, const QColor &color, double blurRadius,
                   double devicePixelRatio, QPointF *origin);

// Paints the shadow of the shape under whatever is drawn next.
void drawShadow(QPainter &painter, const QPainterPath &shape, const QColor &color,
                double blurRadius, QPointF offset);

} // namespace devev
