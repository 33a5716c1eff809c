#pragma once

#include "platform/MainQueue.h"

#include <QObject>
#include <QPointer>

namespace devev::platform {

// The main queue over Qt's event loop: work posted from any thread runs on the thread that made
// this queue (the main thread), in order, as an ordinary queued event. Work still queued when the
// queue is gone is dropped.
class QtMainQueue final : public MainQueue
{
public:
    QtMainQueue();
    ~QtMainQueue() override;

    bool isMainThread() const override;
    void post(std::function<void()> work) override;

private:
    QObject *receiver_;
};

} // namespace devev::platform
