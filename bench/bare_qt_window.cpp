// The floor the launch benchmark compares DEVEV with: an empty Qt Widgets window of a given size,
// shown, which says "BARE first paint" on standard error once its first frame has been drawn (as
// DEVEV's launch trace does).
//
//     bare_qt_window WIDTH HEIGHT

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget &window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [] {
            std::fputs("BARE first paint\n", stderr);
            std::fflush(stderr);
        });
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(argc > 2 ? std::atoi(argv[1]) : 749, argc > 2 ? std::atoi(argv[2]) : 516);
    FirstPaint watcher(window);
    window.show();
    return app.exec();
}
