#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointF>

class QWidget;
class QWindow;

namespace devev {

// Dragging a view that stands for the window's background (the tint, the wordmark, the drawer's
// backdrop, the About window) moves the window. The move is handed to the window manager once the
// held button has travelled the drag distance, never on the press itself: a move started by a
// plain click finds the button already up, and window managers such as openbox then stay in the
// move, holding the keyboard, until the next click or Esc.
class WindowDrag : public QObject
{
    Q_OBJECT

public:
    // Watches presses on the view and on the views inside it that leave presses to it; a child of
    // the view.
    static WindowDrag *install(QWidget *view);

    // Hands the move to the window manager; the window's system move unless replaced.
    std::function<void(QWindow &)> startMove;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowDrag(QWidget *view);

    QWidget *view_;
    std::optional<QPointF> pressedAt_; // where the left button went down, globally
};

} // namespace devev
