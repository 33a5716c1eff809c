#include "app/FirstFrame.h"

#include <QEvent>
#include <QTimer>

namespace devev {

namespace {

class FirstFrameWatcher : public QObject
{
public:
    FirstFrameWatcher(QWidget &window, std::function<void(const QSize &)> work)
        : QObject(&window)
        , work_(std::move(work))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        watched->removeEventFilter(this);
        // The window paints before its children in the same pass: the work waits until the
        // whole frame is drawn and flushed.
        const QSize size = static_cast<QWidget *>(watched)->size();
        QTimer::singleShot(0, this, [this, size] {
            work_(size);
            deleteLater();
        });
        return false;
    }

private:
    std::function<void(const QSize &)> work_;
};

} // namespace

void afterFirstFrame(QWidget &window, std::function<void(const QSize &frameSize)> work)
{
    new FirstFrameWatcher(window, std::move(work));
}

} // namespace devev
