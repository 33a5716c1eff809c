/*
 * Polls two clocks on a timer and announces a wake when boot time has gained too much on monotonic
 * time since the last reading.
 */
#include "update/WakeMonitor.h"

#include <ctime>

namespace devev {

namespace {

double secondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

WakeMonitor::WakeMonitor(QObject *parent)
    : QObject(parent)
{
    readClocks = [] { return Clocks{secondsOf(CLOCK_BOOTTIME), secondsOf(CLOCK_MONOTONIC)}; };
    last_ = readClocks();
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &WakeMonitor::poll);
    timer_.start();
}

void WakeMonitor::restart()
{
    last_ = readClocks();
}

void WakeMonitor::poll()
{
    const Clocks now = readClocks();
    // If boot time moved 95 s and monotonic time 30 s, slept is 65 and woke() is sent; a gap of
    // exactly 30 isn't enough.
    const double slept = (now.boot - last_.boot) - (now.monotonic - last_.monotonic);
    last_ = now;
    if (slept > thresholdSeconds)
        emit woke();
}

} // namespace devev
