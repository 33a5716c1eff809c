#pragma once

#include "parser/LineReads.h"

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace devev {

// What a line read besides its text, as a sheet keeps it between evaluations, in one word. Most
// lines that read anything read only a few names; kept as they were noted, in a list of their own
// with the pool they came from, they would cost a long sheet twice as much. A line that read one
// name and nothing else (a name the sheet does not have, mostly) keeps that name in the word
// itself. Any other keeps a block with the names the line asked for: the few lines that read
// values, answers, other lines or the clock keep a pointer to each of those in the block,
// between its head and the names; the others keep no room for them.
class KeptReads
{
    // The names and other readings of a line that read more than a single name.
    class alignas(void *) Block
    {
    public:
        static Block *make(LineReads &&reads);
        static void destroy(Block *block) noexcept;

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

        Block(const Block &) = delete;
        Block &operator=(const Block &) = delete;

    private:
        enum Flag : std::uint8_t {
            sawNoVariablesFlag = 1,
            blockFlag = 2,
            rareFlag = 4,
            clockFlag = 8,
        };

        explicit Block(LineReads &&reads);
        ~Block();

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
    const LineReads::Clock *clock() const
    {
        const Block *block = heldBlock();
        return block ? block->clock() : nullptr;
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
