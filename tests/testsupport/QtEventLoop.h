#pragma once

// Letting the Qt event loop run in tests: timers fire, queued calls arrive.

#include <functional>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace devev::testing {

// Runs the event loop for the given time.
inline void spinEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds or the time is up; the condition's last answer.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMilliseconds)
            return condition();
        spinEventLoop(5);
    }
    return true;
}

} // namespace devev::testing
