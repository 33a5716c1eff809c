#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace devev::testing {

// The main queue of a test: the thread that made it is the main thread, and work posted from
// other threads runs only when the test drains the queue.
class TestMainQueue final : public platform::MainQueue
{
public:
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    void post(std::function<void()> work) override
    {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        arrived_.notify_all();
    }

    // Runs posted work on this thread until `done` holds or the time is up; returns `done()`.
    bool drainUntil(const std::function<bool()> &done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                if (!arrived_.wait_until(lock, deadline, [this] { return !work_.empty(); }))
                    return done();
                next = std::move(work_.front());
                work_.pop_front();
            }
            next();
        }
        return true;
    }

    // Runs what has been posted so far; returns how many pieces of work ran.
    int drainPosted()
    {
        int ran = 0;
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex_);
                if (work_.empty())
                    return ran;
                next = std::move(work_.front());
                work_.pop_front();
            }
            next();
            ++ran;
        }
    }

private:
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> work_;
};

} // namespace devev::testing
