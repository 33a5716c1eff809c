/*
 * Turns a left-button drag on a view into a window move by filtering the view's events. A press
 * records its global position, later moves are measured against it, and a release or the start of
 * the move clears it.
 */
#include "chrome/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace devev {

WindowDrag *WindowDrag::install(QWidget *view)
{
    return new WindowDrag(view);
}

WindowDrag::WindowDrag(QWidget *view)
    : QObject(view)
    , startMove([](QWindow &window) { window.startSystemMove(); })
    , view_(view)
{
    view->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pressedAt_ = mouse->globalPosition();
        else
            pressedAt_.reset();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!pressedAt_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        // With a drag distance of 10, moving 4 across and 5 down waits, while 6 and 4 starts the
        // move.
        if ((mouse->globalPosition() - *pressedAt_).manhattanLength()
            < QApplication::startDragDistance())
            break;
        // Cleared first, so one press starts at most one move.
        pressedAt_.reset();
        if (QWindow *handle = view_->window()->windowHandle())
            startMove(*handle);
        break;
    }
    case QEvent::MouseButtonRelease:
        pressedAt_.reset();
        break;
    default:
        break;
    }
    // The view still handles the event itself.
    return false;
}

} // namespace devev
