#pragma once

#include "parser/LineReads.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace devev {

// What a line read besides its text, as a sheet keeps it between evaluations, in one word. Most
// lines that read anything read only a few names; kept as they were noted, in a list of their own
// with the pool they came from, they would cost a long sheet twice as much. A line that read one
// name and nothing else (a name the sheet does not have, mostly) keeps that name in the word
// itself. Any other keeps a block with the names the line asked for: the few lines that read
// values, answers or other lines keep a pointer to those in the block, between its head and the
// names; the lines that read the clock (many: every line that shows the date or the time) keep
// what they read of it in the block itself, before the names. The others keep no room for either.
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
    // Takes what the reading noted; empty when it noted nothing.
    static KeptReads keep(LineReads &&reads);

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
    // A name's word has this bit clear, as a string's alignment leaves it; a block's has it set.
    static constexpr std::uintptr_t blockBit = 4;
    static_assert(alignof(std::string) > blockBit);

    static LineReads::Name emptyWord() { return LineReads::Name(nullptr, false, false); }
    std::uintptr_t bits() const { return std::bit_cast<std::uintptr_t>(word_); }
    Block *heldBlock() const
    {
        return (bits() & blockBit) != 0 ? reinterpret_cast<Block *>(bits() & ~blockBit) : nullptr;
    }
    void release() noexcept;

    // Nothing (all bits clear), the one name, or the block with `blockBit` set.
    LineReads::Name word_ = emptyWord();
};

} // namespace devev
