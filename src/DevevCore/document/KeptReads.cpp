/*
 * Packs what one line read into a single word and unpacks it again. `keep` leaves the word empty
 * for an empty reading, stores a lone name directly, and otherwise stores the address of a block,
 * with low bits marking it as a block and as pooled. A block is a head followed by its words in
 * one allocation. Blocks that hold just flags and names are shared through a pool when one is
 * given, and the pool frees them; any other block belongs to the one `KeptReads` holding it.
 */
#include "document/KeptReads.h"

#include "document/SheetLineReader.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <limits>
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

// A name read and nothing else.
bool oneNameAlone(const LineReads &reads)
{
    // A flag or a further part has no room beside the name in the word, so its presence forces a
    // block even for one name.
    return reads.names.size() == 1 && !reads.sawNoVariables && !reads.block && !reads.rare
           && !reads.clock;
}

} // namespace

KeptReads KeptReads::keep(LineReads &&reads, Pool *pool)
{
    KeptReads kept;
    if (reads.empty())
        return kept;
    if (oneNameAlone(reads)) {
        kept.word_ = reads.names.front();
        return kept;
    }
    // The pool compares flags and names only. Two readings with the same names but different clock
    // instants would pass for equal there, so a reading with a clock or a rare part gets a block
    // of its own.
    if (pool && !reads.rare && !reads.clock) {
        const auto bits = reinterpret_cast<std::uintptr_t>(pool->share(std::move(reads)));
        kept.word_ = std::bit_cast<LineReads::Name>(bits | blockBit | pooledBit);
        return kept;
    }
    const auto bits = reinterpret_cast<std::uintptr_t>(Block::make(std::move(reads)));
    kept.word_ = std::bit_cast<LineReads::Name>(bits | blockBit);
    return kept;
}

KeptReads &KeptReads::operator=(KeptReads &&other) noexcept
{
    // Without this test, assigning to itself would release the block and leave the reading empty.
    if (this != &other) {
        release();
        // The source is left empty so that its destructor doesn't free the block that has just
        // changed hands.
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
    // A pooled block may serve other lines too, so it is left to the pool.
    if (Block *block = heldBlock(); block && (bits() & pooledBit) == 0)
        Block::destroy(block);
    word_ = emptyWord();
}

// --- the block ----------------------------------------------------------------------------------

std::size_t KeptReads::Block::wordsFor(const LineReads &reads)
{
    // Counts the words after the head: a rare part, a clock with two zones and three names take 1
    // + (`clockWords` + 2) + 3.
    return (reads.rare ? 1 : 0) + (reads.clock ? clockWords + reads.clock->days.size() : 0)
           + reads.names.size();
}

std::uint8_t KeptReads::Block::flagsOf(const LineReads &reads)
{
    return static_cast<std::uint8_t>((reads.sawNoVariables ? sawNoVariablesFlag : 0)
                                     | (reads.block ? blockFlag : 0) | (reads.rare ? rareFlag : 0)
                                     | (reads.clock ? clockFlag : 0)
                                     | (reads.clock && reads.clock->span ? spanFlag : 0));
}

// Writes the words in a fixed order: rare pointer, clock instants, zones, names. The readers find
// each part by that order. The flags are taken before the body runs, since releasing `reads.rare`
// makes it null.
KeptReads::Block::Block(LineReads &&reads)
    : count_(static_cast<std::uint32_t>(reads.names.size()))
    , flags_(flagsOf(reads))
{
    auto *word = reinterpret_cast<std::byte *>(this + 1);
    if (reads.rare) {
        *reinterpret_cast<void **>(word) = reads.rare.release();
        word += sizeof(void *);
    }
    if (const LineReads::Clock *clock = reads.clock.get()) {
        // A line reads each zone once, and no more zones than it has characters: fewer than a
        // head's count holds.
        static_assert(maxCalculatedLineLength < std::numeric_limits<decltype(zoneCount_)>::max());
        assert(clock->days.size() <= std::numeric_limits<decltype(zoneCount_)>::max());
        zoneCount_ = static_cast<std::uint16_t>(clock->days.size());
        // Without a span, default bounds still fill their words, so the layout stays the same;
        // `spanFlag` tells whether they mean anything.
        const LineReads::ClockSpan span = clock->span.value_or(LineReads::ClockSpan());
        new (word) ClockTimes{clock->read.secondsSince1970, span.from, span.until};
        word += sizeof(ClockTimes);
        word = reinterpret_cast<std::byte *>(
            std::uninitialized_copy(clock->days.begin(), clock->days.end(),
                                    reinterpret_cast<const platform::TimeZone **>(word)));
    }
    std::uninitialized_copy(reads.names.begin(), reads.names.end(),
                            reinterpret_cast<LineReads::Name *>(word));
}

KeptReads::Block::~Block()
{
    // The block took this pointer over from the reading, so it must free it; names and zone
    // pointers need no destruction.
    delete rare();
}

std::optional<KeptReads::Clock> KeptReads::Block::clock() const
{
    if ((flags_ & clockFlag) == 0)
        return std::nullopt;
    const auto *times = reinterpret_cast<const ClockTimes *>(words() + clockAt());
    Clock clock{Instant(times->read), std::nullopt, {}};
    if ((flags_ & spanFlag) != 0)
        clock.span = LineReads::ClockSpan{times->from, times->until};
    // The zones are not copied: they point into this block, so the result must not outlive it.
    clock.days
        = {reinterpret_cast<const platform::TimeZone *const *>(words() + clockAt() + clockWords),
           zoneCount_};
    return clock;
}

KeptReads::Block *KeptReads::Block::make(LineReads &&reads)
{
    static_assert(sizeof(Block) == sizeof(void *) && sizeof(Block) % alignof(void *) == 0,
                  "the words follow the head in its block");
    static_assert(sizeof(ClockTimes) == clockWords * sizeof(void *)
                      && alignof(ClockTimes) <= alignof(void *),
                  "the clock's instants take whole words");
    static_assert(sizeof(void *) == sizeof(LineReads::Name)
                      && sizeof(void *) == sizeof(const platform::TimeZone *),
                  "a name and a zone take a word each");
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ > blockBit,
                  "a block's address has the bit that tells it from a name clear");
    // One allocation holds head and words: with 8-byte pointers, a block of two names alone takes
    // 8 + 2 × 8 = 24 bytes.
    void *memory = ::operator new(sizeof(Block) + wordsFor(reads) * sizeof(void *));
    return new (memory) Block(std::move(reads));
}

void KeptReads::Block::destroy(Block *block) noexcept
{
    // Undoes `make` step by step: the block was built in place in raw memory, so its destructor is
    // called by hand before the memory is returned.
    block->~Block();
    ::operator delete(static_cast<void *>(block));
}

// --- the pool -----------------------------------------------------------------------------------

namespace {

// Mixes in each name's word, not its spelling, and depends on their order: the same names read in
// another order give another key. Without names the hash is the flags alone.
std::size_t hashOf(std::uint8_t flags, std::span<const LineReads::Name> names)
{
    std::size_t hash = flags;
    for (const LineReads::Name &name : names) {
        hash ^= std::hash<std::uintptr_t>()(std::bit_cast<std::uintptr_t>(name))
                + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
    }
    return hash;
}

bool sameNames(std::span<const LineReads::Name> a, std::span<const LineReads::Name> b)
{
    return std::ranges::equal(a, b, [](const LineReads::Name &x, const LineReads::Name &y) {
        return std::bit_cast<std::uintptr_t>(x) == std::bit_cast<std::uintptr_t>(y);
    });
}

} // namespace

std::size_t KeptReads::Pool::Hash::operator()(const Block *block) const
{
    return hashOf(block->flags(), block->names());
}

// Must give the same hash as the overload for a block, or a lookup by reading would miss an equal
// block.
std::size_t KeptReads::Pool::Hash::operator()(const LineReads &reads) const
{
    return hashOf(Block::flagsOf(reads), reads.names);
}

bool KeptReads::Pool::Same::operator()(const Block *a, const Block *b) const
{
    return a->flags() == b->flags() && sameNames(a->names(), b->names());
}

bool KeptReads::Pool::Same::operator()(const LineReads &reads, const Block *block) const
{
    return Block::flagsOf(reads) == block->flags() && sameNames(reads.names, block->names());
}

// Looks up by the reading itself, so a hit allocates nothing and leaves `reads` unmoved. The
// caller passes no rare or clock part, as a match would ignore its contents.
KeptReads::Block *KeptReads::Pool::share(LineReads &&reads)
{
    if (const auto found = blocks_.find(reads); found != blocks_.end())
        return *found;
    Block *block = Block::make(std::move(reads));
    blocks_.insert(block);
    return block;
}

KeptReads::Pool &KeptReads::Pool::operator=(Pool &&other) noexcept
{
    if (this != &other) {
        clear();
        blocks_ = std::move(other.blocks_);
    }
    return *this;
}

KeptReads::Pool::~Pool()
{
    clear();
}

// The set holds plain pointers, so the blocks are destroyed one by one first. Pooled readings
// still holding these addresses must not be read afterwards, though they can be released, as that
// frees nothing.
void KeptReads::Pool::clear()
{
    for (Block *block : blocks_)
        Block::destroy(block);
    blocks_.clear();
}

} // namespace devev
