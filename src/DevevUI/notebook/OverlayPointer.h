#pragma once

#include <QPointF>

class QMouseEvent;

namespace devev {

class NotebookTextView;

// The editor's pointer over its overlay: answers in the results column act as buttons (a click
// inserts a reference to the line, Alt+click or Ctrl+click copies the answer), and the divider can
// be dragged to resize the results column and double-clicked to reset it. Everything works from
// the line metrics already laid out; nothing is evaluated again.
class OverlayPointer
{
public:
    explicit OverlayPointer(NotebookTextView &view);

    // Each is true when the event was the overlay's; the editor handles the others as text.
    bool press(QMouseEvent &event, bool doubleClick);
    bool move(QMouseEvent &event);
    bool release(QMouseEvent &event);
    // Follows the pointer with the hover and the cursor; true when it is on an answer or the
    // divider.
    bool updateHover(const QPointF &point);

private:
    NotebookTextView &view_;
    double dragOffset_ = 0;
    // The press that began this click was an answer's or the divider's: its release is ours too.
    bool ownsClick_ = false;
};

} // namespace devev
