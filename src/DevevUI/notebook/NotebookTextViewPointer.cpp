// The editor's pointer: answers in the results column act as buttons (a click inserts a reference
// to the line, Alt+click or Ctrl+click copies the answer), the divider can be dragged to resize the
// results column and double-clicked to reset it, and tooltips explain the buttons. Everything
// works from the line metrics already laid out; nothing is evaluated again. (The tooltips are
// drawn with the rest of the overlay's texts.)

#include "notebook/NotebookTextView.h"
#include "theme/Theme.h"

#include <cmath>

#include <QMouseEvent>

namespace devev {

namespace {

// Many window managers take Alt+click for moving windows, so Ctrl+click copies too.
bool copiesOnClick(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
}

} // namespace

void NotebookTextView::configurePointer()
{
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

QPointF NotebookTextView::contentPoint(const QPointF &viewportPoint) const
{
    return {viewportPoint.x(), viewportPoint.y() + contentOffsetY()};
}

bool NotebookTextView::isNearDivider(const QPointF &point) const
{
    const double top = contentOffsetY();
    const bool inside = point.x() >= 0 && point.x() <= viewWidth() && point.y() >= top
                        && point.y() <= top + viewport()->height();
    return inside && std::abs(point.x() - dividerX()) <= dividerReach;
}

QRectF NotebookTextView::resultHitBox(const ResultLayout &layout, const LineMetric &metric) const
{
    const QRectF &answer = layout.rect;
    const double height = std::max(
        answer.height(), metric.rect.height() - 0.5 * Theme::roundHalfAway(0.42 * fontSize_));
    return {answer.left() - 6, metric.rect.top(), answer.width() + 12, height};
}

std::optional<std::int64_t> NotebookTextView::resultLine(const QPointF &point) const
{
    if (items_.empty())
        return std::nullopt;
    // A hit box spans at most its line's first row, which starts at most a row above the point.
    const double reach = 2 * QFontMetricsF(editorFont_).height() + fontSize_;
    for (const LineMetric &metric : lineMetrics(point.y() - reach, point.y())) {
        const auto found = items_.find(metric.index);
        if (found == items_.end() || found->second.isError)
            continue;
        if (resultHitBox(resultLayout(found->second, metric), metric).contains(point))
            return metric.index;
    }
    return std::nullopt;
}

bool NotebookTextView::updateHover(const QPointF &point)
{
    if (draggingDivider_ || isNearDivider(point)) {
        setHoveredLine(std::nullopt);
        viewport()->setCursor(Qt::SizeHorCursor);
        return true;
    }
    const auto line = resultLine(point);
    setHoveredLine(line);
    if (!line)
        return false;
    viewport()->setCursor(Qt::PointingHandCursor);
    return true;
}

bool NotebookTextView::pointerPress(QMouseEvent *event, bool doubleClick)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const QPointF point = contentPoint(event->position());
    if (isNearDivider(point)) {
        if (doubleClick) {
            setDraggingDivider(false);
            setResultsFraction(std::nullopt);
            if (onDividerMoved)
                onDividerMoved(std::nullopt);
        } else {
            setDraggingDivider(true);
            dragOffset_ = point.x() - dividerX();
        }
        return true;
    }
    const auto line = resultLine(point);
    if (!line)
        return false;
    if (copiesOnClick(event->modifiers())) {
        showPillFeedback(PillFeedback::copied, *line);
        if (onResultCopy)
            onResultCopy(*line);
    } else {
        showPillFeedback(PillFeedback::inserted, *line);
        if (onResultClick)
            onResultClick(*line);
    }
    return true;
}

void NotebookTextView::mousePressEvent(QMouseEvent *event)
{
    pointerOwnsClick_ = pointerPress(event, false);
    if (pointerOwnsClick_) {
        // The click neither moves the caret nor changes the selection.
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void NotebookTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    pointerOwnsClick_ = pointerPress(event, true);
    if (pointerOwnsClick_) {
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void NotebookTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = contentPoint(event->position());
    if (draggingDivider_) {
        setResultsWidth(viewWidth() - (point.x() - dragOffset_));
        viewport()->setCursor(Qt::SizeHorCursor);
        event->accept();
        return;
    }
    if (pointerOwnsClick_) {
        event->accept();
        return;
    }
    // While a button is down the platform is selecting text; hover waits for the release.
    if (event->buttons() == Qt::NoButton && updateHover(point)) {
        event->accept();
        return;
    }
    viewport()->setCursor(Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

void NotebookTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (draggingDivider_) {
        setDraggingDivider(false);
        pointerOwnsClick_ = false;
        if (onDividerMoved)
            onDividerMoved(resultsFraction_);
        updateHover(contentPoint(event->position()));
        event->accept();
        return;
    }
    if (pointerOwnsClick_) {
        pointerOwnsClick_ = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

} // namespace devev
