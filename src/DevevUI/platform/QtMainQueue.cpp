#include "platform/QtMainQueue.h"

#include <QThread>

namespace devev::platform {

QtMainQueue::QtMainQueue()
    : receiver_(new QObject)
{ }

QtMainQueue::~QtMainQueue()
{
    // Queued calls aimed at the receiver are discarded with it.
    delete receiver_;
}

bool QtMainQueue::isMainThread() const
{
    return QThread::currentThread() == receiver_->thread();
}

void QtMainQueue::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        receiver_, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

} // namespace devev::platform
