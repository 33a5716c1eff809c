#pragma once

#include "parser/LineReads.h"

#include <cstdint>
#include <memory>
#include <span>

namespace devev {

// What a line read besides its text, as a sheet keeps it between evaluations: in one block with
// the names the line asked for. Most lines that read anything read only a few names; kept as they
// were noted, in a list of their own with the pool they came from, they would cost a long sheet
// twice as much. The few lines that read values, answers, other lines or the clock keep a pointer
// to each of those in the block, between its head and the names; the others keep no room for
// them.
class alignas(void *) KeptReads
{
public:
    struct Release
    {
        void operator()(KeptReads *reads) const;
    };
    using Ptr = std::unique_ptr<KeptReads, Release>;

    // Takes what the reading noted; null when it noted nothing.
    static Ptr keep(LineReads &&reads);

    std::span<const LineReads::Name> names() const
    {
        return {reinterpret_cast<const LineReads::Name *>(slots() + slotCount()), count_};
    }
    bool sawNoVariables() const { return (flags_ & sawNoVariablesFlag) != 0; }
    bool block() const { return (flags_ & blockFlag) != 0; }
    const LineReads::Rare *rare() const
    {
        return (flags_ & rareFlag) != 0 ? static_cast<const LineReads::Rare *>(slots()[0])
                                        : nullptr;
    }
    const LineReads::Clock *clock() const
    {
        return (flags_ & clockFlag) != 0
                   ? static_cast<const LineReads::Clock *>(slots()[slotCount() - 1])
                   : nullptr;
    }

    KeptReads(const KeptReads &) = delete;
    KeptReads &operator=(const KeptReads &) = delete;

private:
    enum Flag : std::uint8_t {
        sawNoVariablesFlag = 1,
        blockFlag = 2,
        rareFlag = 4,
        clockFlag = 8,
    };

    explicit KeptReads(LineReads &&reads);
    ~KeptReads();

    // The pointers to the rare reads (first) and the clock reads, those the line has.
    void *const *slots() const { return reinterpret_cast<void *const *>(this + 1); }
    std::size_t slotCount() const
    {
        return ((flags_ & rareFlag) != 0 ? 1 : 0) + ((flags_ & clockFlag) != 0 ? 1 : 0);
    }

    std::uint32_t count_ = 0;
    std::uint8_t flags_ = 0;
    // The pointers, then the names, follow in the same block.
};

} // namespace devev
