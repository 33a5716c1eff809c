#include "about/FrameTimer.h"

#include <cmath>

namespace devev {

QtFrameTimer::QtFrameTimer()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback may start the next frame, which replaces fire_.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire)
            fire();
    });
}

void QtFrameTimer::start(double seconds, std::function<void()> fire)
{
    fire_ = std::move(fire);
    timer_.start(int(std::lround(seconds * 1000)));
}

void QtFrameTimer::stop()
{
    timer_.stop();
    fire_ = nullptr;
}

} // namespace devev
