#pragma once

#include "parser/LineReads.h"

#include <cstdint>
#include <memory>
#include <span>

namespace devev {

// What a line read besides its text, as a sheet keeps it between evaluations: in one block with
// the names the line asked for. Most lines that read anything read only a few names; kept as they
// were noted, in a list of their own with the pool they came from, they would cost a long sheet
// twice as much.
class KeptReads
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
        return {reinterpret_cast<const LineReads::Name *>(this + 1), count_};
    }
    bool sawNoVariables() const { return sawNoVariables_; }
    bool block() const { return block_; }
    const LineReads::Rare *rare() const { return rare_.get(); }
    const LineReads::Clock *clock() const { return clock_.get(); }

    KeptReads(const KeptReads &) = delete;
    KeptReads &operator=(const KeptReads &) = delete;

private:
    explicit KeptReads(LineReads &&reads);
    ~KeptReads() = default;

    std::unique_ptr<LineReads::Rare> rare_;
    std::unique_ptr<LineReads::Clock> clock_;
    std::uint32_t count_ = 0;
    bool sawNoVariables_ = false;
    bool block_ = false;
    // The names follow in the same block.
};

} // namespace devev
