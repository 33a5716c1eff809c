#include "selfcheck/ReportedWindowState.h"

#include <QEvent>

namespace devev {

ReportedWindowState::ReportedWindowState(QWindow *window)
    : window_(window)
{
    if (window_)
        window_->installEventFilter(this);
}

ReportedWindowState::~ReportedWindowState()
{
    if (window_)
        window_->removeEventFilter(this);
}

bool ReportedWindowState::eventFilter(QObject *watched, QEvent *event)
{
    // The window system's own state changes reach the window as spontaneous events, the new state
    // already in force; the application's requests never come this way.
    if (watched == window_ && event->type() == QEvent::WindowStateChange && event->spontaneous())
        reported_ = window_->windowStates();
    return false;
}

} // namespace devev
