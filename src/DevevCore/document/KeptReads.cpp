#include "document/KeptReads.h"

#include <memory>
#include <new>
#include <type_traits>

namespace devev {

// A long sheet keeps a word for every line, and one block for every line that read more than a
// name alone: its head is the count and the flags, and a name is one word.
static_assert(sizeof(KeptReads) == sizeof(void *) && sizeof(LineReads::Name) == sizeof(void *));
static_assert(std::is_trivially_copyable_v<
                  LineReads::Name> && std::is_trivially_destructible_v<LineReads::Name>,
              "a name is kept as its word, and copied into the block and left there");

namespace {

std::size_t slotsFor(const LineReads &reads)
{
    return (reads.rare ? 1 : 0) + (reads.clock ? 1 : 0);
}

// A name read and nothing else.
bool oneNameAlone(const LineReads &reads)
{
    return reads.names.size() == 1 && !reads.sawNoVariables && !reads.block && !reads.rare
           && !reads.clock;
}

} // namespace

KeptReads KeptReads::keep(LineReads &&reads)
{
    KeptReads kept;
    if (reads.empty())
        return kept;
    if (oneNameAlone(reads)) {
        kept.word_ = reads.names.front();
        return kept;
    }
    const auto bits = reinterpret_cast<std::uintptr_t>(Block::make(std::move(reads)));
    kept.word_ = std::bit_cast<LineReads::Name>(bits | blockBit);
    return kept;
}

KeptReads &KeptReads::operator=(KeptReads &&other) noexcept
{
    if (this != &other) {
        release();
        word_ = std::exchange(other.word_, emptyWord());
    }
    return *this;
}

KeptReads::~KeptReads()
{
    release();
}

void KeptReads::release() noexcept
{
    if (Block *block = heldBlock())
        Block::destroy(block);
    word_ = emptyWord();
}

// --- the block ----------------------------------------------------------------------------------

KeptReads::Block::Block(LineReads &&reads)
    : count_(static_cast<std::uint32_t>(reads.names.size()))
    , flags_(static_cast<std::uint8_t>((reads.sawNoVariables ? sawNoVariablesFlag : 0)
                                       | (reads.block ? blockFlag : 0) | (reads.rare ? rareFlag : 0)
                                       | (reads.clock ? clockFlag : 0)))
{
    void **slot = reinterpret_cast<void **>(this + 1);
    if (reads.rare)
        *slot++ = reads.rare.release();
    if (reads.clock)
        *slot++ = reads.clock.release();
    std::uninitialized_copy(reads.names.begin(), reads.names.end(),
                            reinterpret_cast<LineReads::Name *>(slot));
}

KeptReads::Block::~Block()
{
    delete rare();
    delete clock();
}

KeptReads::Block *KeptReads::Block::make(LineReads &&reads)
{
    static_assert(sizeof(Block) == sizeof(void *) && sizeof(Block) % alignof(void *) == 0,
                  "the pointers follow the head in its block");
    static_assert(sizeof(void *) % alignof(LineReads::Name) == 0, "the names follow the pointers");
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ > blockBit,
                  "a block's address has the bit that tells it from a name clear");
    void *memory = ::operator new(sizeof(Block) + slotsFor(reads) * sizeof(void *)
                                  + reads.names.size() * sizeof(LineReads::Name));
    return new (memory) Block(std::move(reads));
}

void KeptReads::Block::destroy(Block *block) noexcept
{
    block->~Block();
    ::operator delete(static_cast<void *>(block));
}

} // namespace devev
