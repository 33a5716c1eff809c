#include "app/LaunchTrace.h"

#include <cstdio>

#include <QEvent>
#include <QTimer>

namespace devev {

namespace {

class FirstPaintWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FirstPaintWatcher(QWidget &window)
        : QObject(&window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        watched->removeEventFilter(this);
        // The window paints before its children in the same pass: the line waits until the whole
        // frame is drawn and flushed.
        QTimer::singleShot(0, this, [this] {
            std::fputs("DEVEV first paint\n", stderr);
            std::fflush(stderr);
            deleteLater();
        });
        return false;
    }
};

} // namespace

void traceFirstPaint(QWidget &window)
{
    if (qgetenv("DEVEV_LAUNCH_TRACE") == "1")
        new FirstPaintWatcher(window);
}

} // namespace devev

#include "LaunchTrace.moc"
