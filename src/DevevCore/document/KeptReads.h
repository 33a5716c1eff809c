#pragma once

#include "parser/LineReads.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

namespace devev {

// What a line read besides its text, as a sheet keeps it between evaluations, in one word. Most
// lines that read anything read only a few names; kept as they were noted, in a list of their own
// with the pool they came from, they would cost a long sheet twice as much. A line that read one
// name and nothing else (a name the sheet does not have, mostly) keeps that name in the word
// itself. Any other keeps a block with the names the line asked for: the few lines that read
// values, answers or other lines keep a pointer to those in the block, between its head and the
// names; the lines that read the clock (many: every line that shows the date or the time) keep
// what they read of it in the block itself, before the names. The others keep no room for either,
// and their block may be a pool's, shared by every line that read the same names alike.
class KeptReads
{
public:
    // What the line read of the clock, as `LineReads::Clock` notes it (the zones are those of
    // the pool the line's readings were noted with).
    struct Clock
    {
        Instant read;
        std::optional<LineReads::ClockSpan> span;
        std::span<const platform::TimeZone *const> days;
    };

private:
    // The names and other readings of a line that read more than a single name.
    class alignas(void *) Block
    {
    public:
        static Block *make(LineReads &&reads);
        static void destroy(Block *block) noexcept;

        std::span<const LineReads::Name> names() const
        {
            return {reinterpret_cast<const LineReads::Name *>(words() + namesAt()), count_};
        }
        bool sawNoVariables() const { return (flags_ & sawNoVariablesFlag) != 0; }
        bool block() const { return (flags_ & blockFlag) != 0; }
        const LineReads::Rare *rare() const
        {
            return (flags_ & rareFlag) != 0 ? static_cast<const LineReads::Rare *>(words()[0])
                                            : nullptr;
        }
        std::optional<Clock> clock() const;
        // What the head tells of the readings, and of readings not yet kept: two blocks with the
        // same flags and names hold the same.
        std::uint8_t flags() const { return flags_; }
        static std::uint8_t flagsOf(const LineReads &reads);

        Block(const Block &) = delete;
        Block &operator=(const Block &) = delete;

    private:
        enum Flag : std::uint8_t {
            sawNoVariablesFlag = 1,
            blockFlag = 2,
            rareFlag = 4,
            clockFlag = 8,
            spanFlag = 16,
        };
        // The instants of the clock reading, three words of the block.
        struct ClockTimes
        {
            double read = 0;
            double from = 0;
            double until = 0;
        };
        static constexpr std::size_t clockWords = sizeof(ClockTimes) / sizeof(void *);

        explicit Block(LineReads &&reads);
        ~Block();

        // The words after the head: the pointer to the rare reads, when the line has them; the
        // clock's instants and the zones whose day it read, when it read the clock; the names.
        void *const *words() const { return reinterpret_cast<void *const *>(this + 1); }
        static std::size_t wordsFor(const LineReads &reads);
        std::size_t clockAt() const { return (flags_ & rareFlag) != 0 ? 1 : 0; }
        std::size_t namesAt() const
        {
            return clockAt() + ((flags_ & clockFlag) != 0 ? clockWords + zoneCount_ : 0);
        }

        std::uint32_t count_ = 0;
        std::uint8_t flags_ = 0;
        std::uint16_t zoneCount_ = 0;
        // The words follow in the same block.
    };

public:
    class Pool;

    // Takes what the reading noted; empty when it noted nothing. With a pool, readings of names
    // alone that another line read alike share that line's block in the pool (which must outlive
    // them).
    static KeptReads keep(LineReads &&reads, Pool *pool = nullptr);

    KeptReads() = default;
    KeptReads(KeptReads &&other) noexcept
        : word_(std::exchange(other.word_, emptyWord()))
    { }
    KeptReads &operator=(KeptReads &&other) noexcept;
    ~KeptReads();

    // Whether the line read anything.
    explicit operator bool() const { return bits() != 0; }

    std::span<const LineReads::Name> names() const
    {
        if (const Block *block = heldBlock())
            return block->names();
        return bits() != 0 ? std::span<const LineReads::Name>(&word_, 1)
                           : std::span<const LineReads::Name>();
    }
    bool sawNoVariables() const
    {
        const Block *block = heldBlock();
        return block && block->sawNoVariables();
    }
    bool block() const
    {
        const Block *block = heldBlock();
        return block && block->block();
    }
    const LineReads::Rare *rare() const
    {
        const Block *block = heldBlock();
        return block ? block->rare() : nullptr;
    }
    std::optional<Clock> clock() const
    {
        const Block *block = heldBlock();
        return block ? block->clock() : std::nullopt;
    }

private:
    // A name's word has this bit clear, as a string's alignment leaves it; a block's has it set,
    // and `pooledBit` too when the block is a pool's, not its own.
    static constexpr std::uintptr_t blockBit = 4;
    static constexpr std::uintptr_t pooledBit = 1;
    static_assert(alignof(std::string) > blockBit);

    static LineReads::Name emptyWord() { return LineReads::Name(nullptr, false, false); }
    std::uintptr_t bits() const { return std::bit_cast<std::uintptr_t>(word_); }
    Block *heldBlock() const
    {
        return (bits() & blockBit) != 0
                   ? reinterpret_cast<Block *>(bits() & ~(blockBit | pooledBit))
                   : nullptr;
    }
    void release() noexcept;

    // Nothing (all bits clear), the one name, or the block with `blockBit` set.
    LineReads::Name word_ = emptyWord();
};

// The blocks of lines that read names alone (no values, answers, other lines nor the clock), each
// kept once for every line that read the same: a long sheet's lines read the same few names over
// and over (every "5 ft to cm" asks whether the sheet defines "ft" and "cm"). Its names point into
// the sheet's name pool, and go with it: both are cleared together, when every line is read
// afresh. Until then a block stays once no line holds it, as the names do: an edit adds at most
// one for each line it reads, a few words each.
class KeptReads::Pool
{
public:
    Pool() = default;
    Pool(Pool &&other) noexcept
        : blocks_(std::move(other.blocks_))
    { }
    Pool &operator=(Pool &&other) noexcept;
    ~Pool();

    void clear();
    std::size_t size() const { return blocks_.size(); }

private:
    friend class KeptReads;

    // The block of the readings in the pool, made if it has none.
    Block *share(LineReads &&reads);

    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(const Block *block) const;
        std::size_t operator()(const LineReads &reads) const;
    };
    struct Same
    {
        using is_transparent = void;
        bool operator()(const Block *a, const Block *b) const;
        bool operator()(const LineReads &reads, const Block *block) const;
        bool operator()(const Block *block, const LineReads &reads) const
        {
            return (*this)(reads, block);
        }
    };

    std::unordered_set<Block *, Hash, Same> blocks_;
};

} // namespace devev
