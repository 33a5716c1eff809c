// The sheet layout's geometry: where each line stands, the document's size, the updates an
// edit asks for, and hit testing.

#include "notebook/SheetLayout.h"

#include <algorithm>
#include <cmath>

#include <QTextBlock>
#include <QTextDocument>

namespace devev {

namespace {

// Rects of updates span the whole viewport's width: the numbers and answers of a line stand beside
// its text and move with it.
constexpr double everything = 1e9;

} // namespace

double SheetLayout::lineTop(int line) const
{
    return top_
           + static_cast<double>(heights_.top(static_cast<std::size_t>(std::max(0, line)))) / 64.0;
}

int SheetLayout::lineAt(double y) const
{
    return static_cast<int>(heights_.lineAt(std::llround((y - top_) * 64.0)));
}

double SheetLayout::contentHeight() const
{
    return top_ + static_cast<double>(heights_.total()) / 64.0 + bottom_;
}

void SheetLayout::updateFrom(int line)
{
    emit update(QRectF(0, lineTop(line), everything, everything));
}

void SheetLayout::updateLine(int line)
{
    updateLines(line, line);
}

void SheetLayout::updateLines(int first, int last)
{
    const double top = lineTop(first);
    emit update(QRectF(0, top, everything, lineTop(last + 1) - top));
}

void SheetLayout::noteSizeChange()
{
    const double height = contentHeight();
    if (height == lastContentHeight_)
        return;
    lastContentHeight_ = height;
    emit documentSizeChanged(documentSize());
}

QSizeF SheetLayout::documentSize() const
{
    const double page = document()->pageSize().width();
    return {page > 0 ? page : left_, contentHeight()};
}

QRectF SheetLayout::frameBoundingRect(QTextFrame *) const
{
    return {QPointF(0, 0), documentSize()};
}

QRectF SheetLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    // A line in pieces leaves its own layout empty (see layOutWhole).
    const int line = block.blockNumber();
    if (line >= 0 && line < lineCount() && usesPieces(block, line))
        return {left_, lineTop(line), wrapWidth(), lineTop(line + 1) - lineTop(line)};
    const QTextLayout *layout = laidOutLine(block.blockNumber());
    if (!layout)
        return {};
    return layout->boundingRect().translated(layout->position());
}

int SheetLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (lineCount() == 0)
        return -1;
    const int line = lineAt(point.y());
    const QTextBlock block = document()->findBlockByNumber(line);
    if (usesPieces(block, line))
        return hitPieces(block, line, point);
    const QTextLayout *layout = laidOutLine(line);
    if (!layout || layout->lineCount() == 0)
        return -1;
    const QPointF local = point - layout->position();
    // The row that holds the point: the last whose top is at most its height.
    int low = 0;
    int high = layout->lineCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout->lineAt(middle).y() <= local.y())
            low = middle;
        else
            high = middle - 1;
    }
    const QTextLine row = layout->lineAt(low);
    if (accuracy == Qt::ExactHit
        && (local.x() < row.x() || local.x() > row.x() + row.naturalTextWidth()
            || local.y() < row.y() || local.y() > row.y() + row.height()))
        return -1;
    return document()->findBlockByNumber(line).position() + row.xToCursor(local.x());
}

} // namespace devev
