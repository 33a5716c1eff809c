#include "notebook/OverlayPointer.h"

#include "notebook/NotebookTextView.h"

#include <QMouseEvent>

namespace devev {

namespace {

// Many window managers take Alt+click for moving windows, so Ctrl+click copies too.
bool copiesOnClick(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
}

} // namespace

OverlayPointer::OverlayPointer(NotebookTextView &view)
    : view_(view)
{ }

bool OverlayPointer::updateHover(const QPointF &point)
{
    ResultsOverlay &overlay = view_.overlay();
    if (overlay.isDraggingDivider() || overlay.isNearDivider(point)) {
        overlay.setHoveredLine(std::nullopt);
        view_.viewport()->setCursor(Qt::SizeHorCursor);
        return true;
    }
    const auto line = overlay.resultLine(point);
    overlay.setHoveredLine(line);
    if (!line)
        return false;
    view_.viewport()->setCursor(Qt::PointingHandCursor);
    return true;
}

bool OverlayPointer::press(QMouseEvent &event, bool doubleClick)
{
    ownsClick_ = false;
    if (event.button() != Qt::LeftButton)
        return false;
    ResultsOverlay &overlay = view_.overlay();
    const QPointF point = view_.contentPoint(event.position());
    if (overlay.isNearDivider(point)) {
        if (doubleClick) {
            overlay.setDraggingDivider(false);
            view_.setResultsFraction(std::nullopt);
            if (view_.onDividerMoved)
                view_.onDividerMoved(std::nullopt);
        } else {
            overlay.setDraggingDivider(true);
            dragOffset_ = point.x() - view_.lineGeometry().dividerX();
        }
        ownsClick_ = true;
        return true;
    }
    const auto line = overlay.resultLine(point);
    if (!line)
        return false;
    if (copiesOnClick(event.modifiers())) {
        overlay.showPillFeedback(ResultsOverlay::PillFeedback::copied, *line);
        if (view_.onResultCopy)
            view_.onResultCopy(*line);
    } else {
        overlay.showPillFeedback(ResultsOverlay::PillFeedback::inserted, *line);
        if (view_.onResultClick)
            view_.onResultClick(*line);
    }
    ownsClick_ = true;
    return true;
}

bool OverlayPointer::move(QMouseEvent &event)
{
    const QPointF point = view_.contentPoint(event.position());
    if (view_.overlay().isDraggingDivider()) {
        view_.setResultsWidth(view_.lineGeometry().viewWidth() - (point.x() - dragOffset_));
        view_.viewport()->setCursor(Qt::SizeHorCursor);
        return true;
    }
    if (ownsClick_)
        return true;
    // While a button is down the platform is selecting text; hover waits for the release.
    if (event.buttons() == Qt::NoButton && updateHover(point))
        return true;
    view_.viewport()->setCursor(Qt::IBeamCursor);
    return false;
}

bool OverlayPointer::release(QMouseEvent &event)
{
    if (view_.overlay().isDraggingDivider()) {
        view_.overlay().setDraggingDivider(false);
        ownsClick_ = false;
        if (view_.onDividerMoved)
            view_.onDividerMoved(view_.lineGeometry().resultsFraction());
        updateHover(view_.contentPoint(event.position()));
        return true;
    }
    if (ownsClick_) {
        ownsClick_ = false;
        return true;
    }
    return false;
}

} // namespace devev
