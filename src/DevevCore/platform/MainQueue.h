#pragma once

#include <functional>

namespace devev::platform {

// The main thread's work queue. The main thread owns all state of the application; work that
// starts on another thread (a network reply, say) reaches that state only through this queue.
// The application implements it over its event loop; tests over a queue they drain themselves.
class MainQueue
{
public:
    virtual ~MainQueue() = default;

    // True when called on the main thread.
    virtual bool isMainThread() const = 0;

    // Queues the work to run later on the main thread, in the order posted. Callable from any
    // thread.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace devev::platform
