/*
 * Checks that a relay turns a rates service's state changes into a Qt signal: each listener is
 * told inside the call that changes the state, and destroying the relay unhooks it from the
 * service. The service gets its replies from a fetcher that the tests complete by hand.
 */
#include "rates/RatesService.h"
#include "rates/RatesSignals.h"
#include "testsupport/net/TestMainQueue.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

namespace devev {
namespace {

using State = RatesService::State;

// A source whose replies the test hands out itself.
class ManualFetcher final : public RatesFetching
{
public:
    // Stores the completion instead of answering, so the service stays in its refreshing state
    // until a test calls it.
    void fetch(Completion completion) override { completions.push_back(std::move(completion)); }

    std::vector<Completion> completions;
};

class RatesSignalsTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    std::shared_ptr<ManualFetcher> source = std::make_shared<ManualFetcher>();
    std::shared_ptr<RatesService> service = std::make_shared<RatesService>(
        std::filesystem::path(folder.filePath("rates.json").toStdString()), source, nullptr,
        std::make_shared<testing::TestMainQueue>());
};

TEST_F(RatesSignalsTest, EveryListenerHearsEachChangeBeforeTheCallThatMadeItReturns)
{
    RatesSignals relay(service);
    // What each listener found the line to be when it was told.
    std::vector<std::string> first;
    std::vector<std::string> second;
    QObject::connect(&relay, &RatesSignals::changed,
                     [&] { first.push_back(service->state().text()); });
    QObject::connect(&relay, &RatesSignals::changed,
                     [&] { second.push_back(service->state().text()); });

    service->refresh();
    EXPECT_EQ(first, std::vector<std::string>{"refreshing"});
    EXPECT_EQ(second, first);

    ASSERT_EQ(source->completions.size(), 1u);
    // The failed reply is a second change, so each listener's list grows from one entry to two.
    source->completions[0](Unexpected(FetchError::httpStatus(503)));
    const std::vector<std::string> told = {"refreshing", "failed(\"HTTP 503\")"};
    EXPECT_EQ(first, told);
    EXPECT_EQ(second, told);
}

TEST_F(RatesSignalsTest, AServiceThatOutlivesItsSignalsCallsNothing)
{
    int heard = 0;
    {
        RatesSignals relay(service);
        QObject::connect(&relay, &RatesSignals::changed, [&] { ++heard; });
    }
    // The service lives on in the fixture, so a callback left here would reach a destroyed relay
    // at the refresh below.
    EXPECT_FALSE(service->onChange);
    service->refresh();
    EXPECT_EQ(service->state(), State::refreshing());
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace devev
