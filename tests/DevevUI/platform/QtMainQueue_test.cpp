/*
 * Checks that work posted from a worker thread waits for the event loop, then runs on Qt's main
 * thread in posting order, and that destroying the queue drops what has not yet run.
 */
#include "platform/QtMainQueue.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

namespace devev::testing {
namespace {

TEST(QtMainQueue, WorkPostedFromAnyThreadRunsOnTheMainThreadInOrder)
{
    platform::QtMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
    std::vector<int> order;
    bool ranOnMain = true;
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        for (int i = 0; i < 5; ++i) {
            queue.post([&, i] {
                ranOnMain = ranOnMain && QThread::currentThread() == qApp->thread();
                order.push_back(i);
            });
        }
    });
    // After the join all five posts are in, and the callbacks run on this thread, so order and
    // ranOnMain need no lock.
    worker.join();
    EXPECT_TRUE(order.empty()); // nothing runs before the event loop turns
    ASSERT_TRUE(spinUntil([&] { return order.size() == 5; }, 10000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(ranOnMain);
}

TEST(QtMainQueue, WorkStillQueuedWhenTheQueueGoesIsDropped)
{
    bool ran = false;
    {
        platform::QtMainQueue queue;
        queue.post([&] { ran = true; });
    }
    spinEventLoop(20);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace devev::testing
