#include "platform/FontconfigWarmup.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace devev::testing {
namespace {

// Fontconfig loads its whole configuration once for every thread that asks while another is still
// loading it: the caller must not reach its fonts before the preparation's thread is done.
TEST(FontPreparation, TheCallerGoesOnOnlyOnceTheFontsAreInitialisedOnTheirOwnThread)
{
    std::latch started(1);
    std::latch release(1);
    std::atomic<int> initialisations = 0;
    std::atomic<bool> initialised = false;
    std::thread::id initThread;
    platform::FontPreparation preparation([&] {
        ++initialisations;
        initThread = std::this_thread::get_id();
        started.count_down();
        release.wait();
        initialised = true;
    });
    started.wait();
    EXPECT_NE(initThread, std::this_thread::get_id());

    // Released from elsewhere while the caller is (or is about to be) waiting.
    std::jthread releaser([&] { release.count_down(); });
    std::atomic<bool> workSawInitialised = false;
    std::thread::id workThread;
    {
        const std::jthread work = preparation.applicationReady([&] {
            workSawInitialised = initialised.load();
            workThread = std::this_thread::get_id();
        });
        EXPECT_TRUE(initialised);
    }
    // The work's thread is joined with its handle: the work is done, beside the caller.
    EXPECT_TRUE(workSawInitialised);
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_NE(workThread, std::thread::id());
    EXPECT_EQ(initialisations, 1);
}

TEST(FontPreparation, APreparationNeverHandedWorkEndsOnceItsInitialisationIs)
{
    std::atomic<bool> initialised = false;
    {
        platform::FontPreparation preparation([&] { initialised = true; });
    }
    EXPECT_TRUE(initialised);
}

} // namespace
} // namespace devev::testing
