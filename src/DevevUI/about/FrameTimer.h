#pragma once

#include <functional>

#include <QTimer>

namespace devev {

// The one-shot timer that moves an animation to its next frame. Tests put a timer they fire
// themselves in its place.
class FrameTimer
{
public:
    virtual ~FrameTimer() = default;
    // Replaces any pending frame: `fire` runs once after the delay.
    virtual void start(double seconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class QtFrameTimer final : public FrameTimer
{
public:
    QtFrameTimer();
    void start(double seconds, std::function<void()> fire) override;
    void stop() override;
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

} // namespace devev
