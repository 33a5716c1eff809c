#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

namespace devev {

// Notices that the machine woke from sleep: every 30 s it compares how far the boot-time clock
// (which runs on through a suspend) and the monotonic clock (which does not) moved since the last
// look; when they differ by more than 30 s, the machine slept in between.
class WakeMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalMilliseconds = 30'000;
    static constexpr double thresholdSeconds = 30;

    struct Clocks
    {
        double boot = 0;
        double monotonic = 0;
    };

    explicit WakeMonitor(QObject *parent = nullptr);

    // The two clocks in seconds; the system's unless replaced (then call `restart`).
    std::function<Clocks()> readClocks;
    void restart();
    // One look, as the timer takes it.
    void poll();

signals:
    void woke();

private:
    QTimer timer_;
    Clocks last_;
};

} // namespace devev
