#pragma once

#include <QObject>
#include <QTimer>

class QAbstractScrollArea;
class QScrollBar;

namespace devev {

// A thin scroll bar over a scroll area's right edge in place of its own, so that the area keeps
// its width: it shows while the content scrolls and hides once scrolling rests, unless the pointer
// is on it or drags it.
class OverlayScroller : public QObject
{
    Q_OBJECT

public:
    explicit OverlayScroller(QAbstractScrollArea &area);

    QScrollBar *bar() const { return bar_; }
    // How long the bar stays after scrolling rests.
    void setHideDelay(int milliseconds);
    // Lays the bar over the right edge of the area's viewport.
    void place();

private:
    void reveal();

    QAbstractScrollArea &area_;
    QScrollBar *bar_ = nullptr;
    QTimer hideTimer_;
};

} // namespace devev
