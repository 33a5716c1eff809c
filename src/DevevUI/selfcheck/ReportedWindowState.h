#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace devev {

// What the window system last reported of a window's state, as opposed to what the application
// asked for. Qt's own flags change as soon as the application asks (to be minimised, say); the
// window system's report comes once the desktop has done it, and never where nobody does it: on
// an X display without a window manager, a window that asked to be minimised stays on the screen.
class ReportedWindowState : public QObject
{
public:
    explicit ReportedWindowState(QWindow *window);
    ~ReportedWindowState() override;

    // The window system said the window left the screen minimised, and has not said otherwise
    // since.
    bool minimized() const { return reported_.testFlag(Qt::WindowMinimized); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> window_;
    // A window starts in no particular state until the window system says otherwise.
    Qt::WindowStates reported_ = Qt::WindowNoState;
};

} // namespace devev
