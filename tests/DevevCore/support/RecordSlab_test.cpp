// Records kept in blocks of many: each record keeps its contents until let go of, its room goes
// to the records made after, blocks left empty go back, and records outlive the slab that made
// them. The sanitizer lane checks that no room is read after it goes back and that none is lost.

#include "support/RecordSlab.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace devev::testing {
namespace {

// A record with a destructor that counts: `token.use_count()` is one more than the records made
// with the token and not yet destroyed.
struct Probe
{
    Probe(std::uint64_t id, std::shared_ptr<int> token)
        : id(id)
        , token(std::move(token))
    {
        std::fill(std::begin(fill), std::end(fill), static_cast<std::uint8_t>(id));
    }

    bool intact(std::uint64_t expected) const
    {
        return id == expected
               && std::all_of(std::begin(fill), std::end(fill),
                              [&](std::uint8_t byte) { return byte == std::uint8_t(expected); });
    }

    std::uint64_t id;
    std::shared_ptr<int> token;
    std::uint8_t fill[104];
};

using Slab = RecordSlab<Probe>;

// More records than a block holds.
constexpr std::size_t manyBlocks = 8 * SlabStore::blockBytes / sizeof(Probe);

} // namespace

// Records made and let go of in a random order, checked against a model of the live ones: every
// live record keeps what it was made with, whatever was made and let go of around it.
TEST(RecordSlab, EveryRecordKeepsItsContentsWhileOthersComeAndGo)
{
    auto token = std::make_shared<int>();
    Slab slab;
    std::map<std::uint64_t, Slab::Ptr> live;
    std::mt19937 generator(7);
    std::uint64_t next = 0;
    for (int step = 0; step < 60000; ++step) {
        // Growing for the first half, shrinking for the second.
        const bool grow = (generator() % 100) < (step < 30000 ? 65u : 35u);
        if (grow || live.empty()) {
            live.emplace(next, slab.make(next, token));
            ++next;
        } else {
            auto victim = live.lower_bound(generator() % next);
            if (victim == live.end())
                victim = live.begin();
            live.erase(victim);
        }
        if (step % 5000 == 0) {
            for (const auto &[id, record] : live)
                ASSERT_TRUE(record->intact(id)) << "record " << id << " at step " << step;
        }
    }
    for (const auto &[id, record] : live)
        ASSERT_TRUE(record->intact(id)) << "record " << id;
    EXPECT_EQ(slab.recordCount(), live.size());
    EXPECT_EQ(token.use_count(), static_cast<long>(live.size()) + 1);
    live.clear();
    EXPECT_EQ(slab.recordCount(), 0U);
    EXPECT_EQ(token.use_count(), 1);
}

// A record let go of leaves its room to the next record made, before any room never used.
TEST(RecordSlab, TheRoomOfARecordLetGoOfGoesToTheNextRecord)
{
    auto token = std::make_shared<int>();
    Slab slab;
    std::vector<Slab::Ptr> records;
    for (std::uint64_t id = 0; id < 10; ++id)
        records.push_back(slab.make(id, token));
    const Probe *freed = records[4].get();
    records[4].reset();
    EXPECT_EQ(token.use_count(), 10);
    records[4] = slab.make(40, token);
    EXPECT_EQ(records[4].get(), freed);
    EXPECT_TRUE(records[4]->intact(40));
    EXPECT_TRUE(records[3]->intact(3));
    EXPECT_TRUE(records[5]->intact(5));
    EXPECT_EQ(slab.blockCount(), 1U);
}

// Blocks whose records are all let go of go back, in whatever order the records go, but for one
// kept for the next record while no other block has room.
TEST(RecordSlab, BlocksLeftEmptyGoBack)
{
    struct Order
    {
        const char *name;
        void (*arrange)(std::vector<Slab::Ptr> &);
    };
    const Order orders[] = {
        {"first to last", [](std::vector<Slab::Ptr> &) {}},
        {"last to first",
         [](std::vector<Slab::Ptr> &records) { std::reverse(records.begin(), records.end()); }},
        {"shuffled",
         [](std::vector<Slab::Ptr> &records) {
             std::shuffle(records.begin(), records.end(), std::mt19937(3));
         }},
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        auto token = std::make_shared<int>();
        Slab slab;
        std::vector<Slab::Ptr> records;
        for (std::uint64_t id = 0; id < manyBlocks; ++id)
            records.push_back(slab.make(id, token));
        EXPECT_GE(slab.blockCount(), 8U);
        // A few records of every block stay (the last among them): no block goes back yet.
        const std::size_t blocks = slab.blockCount();
        std::vector<Slab::Ptr> kept;
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (k % 16 == 0 || k + 1 == records.size())
                kept.push_back(std::move(records[k]));
        }
        records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
        order.arrange(records);
        records.clear();
        EXPECT_EQ(slab.blockCount(), blocks);
        order.arrange(kept);
        kept.clear();
        EXPECT_EQ(slab.recordCount(), 0U);
        EXPECT_LE(slab.blockCount(), 1U);
        EXPECT_EQ(token.use_count(), 1);
    }
}

// Records stay valid after their slab is destroyed, assigned over or moved from; the store goes
// with the last of them (the sanitizer lane finds a store lost or used after it went).
TEST(RecordSlab, RecordsOutliveTheSlabThatMadeThem)
{
    auto token = std::make_shared<int>();
    std::vector<Slab::Ptr> records;
    {
        Slab slab;
        for (std::uint64_t id = 0; id < manyBlocks; ++id)
            records.push_back(slab.make(id, token));
        // Assigned over: the records of the store before stay, those after go to the other.
        slab = Slab();
        records.push_back(slab.make(manyBlocks, token));
        Slab moved(std::move(slab));
        records.push_back(moved.make(manyBlocks + 1, token));
        EXPECT_EQ(moved.recordCount(), 2U);
        // The slab moved from makes records again, in a store of its own.
        records.push_back(slab.make(manyBlocks + 2, token));
        EXPECT_EQ(slab.recordCount(), 1U);
    }
    for (std::size_t k = 0; k < records.size(); ++k)
        ASSERT_TRUE(records[k]->intact(k)) << "record " << k;
    EXPECT_EQ(token.use_count(), static_cast<long>(records.size()) + 1);
    std::shuffle(records.begin(), records.end(), std::mt19937(5));
    records.clear();
    EXPECT_EQ(token.use_count(), 1);
}

// A slab moved to another thread goes on making and letting go of the records it made here.
TEST(RecordSlab, ASlabMovesWithItsRecordsToAnotherThread)
{
    auto token = std::make_shared<int>();
    Slab slab;
    std::vector<Slab::Ptr> records;
    for (std::uint64_t id = 0; id < 1000; ++id)
        records.push_back(slab.make(id, token));
    const std::size_t blocks = slab.blockCount();
    std::thread other([&] {
        Slab there(std::move(slab));
        for (std::size_t k = 0; k < records.size(); k += 2)
            records[k] = there.make(k, token);
        slab = std::move(there);
    });
    other.join();
    for (std::size_t k = 0; k < records.size(); ++k)
        ASSERT_TRUE(records[k]->intact(k)) << "record " << k;
    EXPECT_EQ(slab.recordCount(), records.size());
    // Every record made there took the room of one let go of.
    EXPECT_EQ(slab.blockCount(), blocks);
}

} // namespace devev::testing
