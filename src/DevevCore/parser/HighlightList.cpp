/*
 * Packs highlights into bits and keeps the list's whole state in one word: 0 for nothing, the
 * highlights themselves, or the tagged address of a heap block the list owns. Adding first tries
 * to pack the word anew, and otherwise goes through rebuild, which has blockCopy fill a new block
 * before the old one is freed. Reading unpacks a highlight by value from whichever place holds it.
 * A block's form widens when a highlight needs it and is not narrowed afterwards; exactCopy,
 * behind copying and shrink_to_fit, is what brings a block's highlights back into the word.
 */
#include "parser/HighlightList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace devev {

namespace {

using Storage = HighlightList::Storage;

// --- highlights in a few bits ------------------------------------------------------------------

// A highlight in a few bits: its role in the lowest four, its location above them, its length
// above that. Only a role below 16 and a location and a length from 0 up to the largest the bits
// hold fit.
struct Layout
{
    // The role's width is the same in every layout, so it is kept apart in roleBits.
    unsigned locationBits;
    unsigned lengthBits;
};

constexpr unsigned roleBits = 4;

constexpr unsigned widthOf(Layout layout)
{
    return roleBits + layout.locationBits + layout.lengthBits;
}

constexpr std::uint64_t lowBits(unsigned count)
{
    // `count` must be below 64, as a shift by the full width is undefined. lowBits(4) is 15.
    return (std::uint64_t{1} << count) - 1;
}

bool fits(const Highlight &highlight, Layout layout)
{
    // Largest values are included: with 6 bits each, a location of 63 fits and 64 does not.
    return static_cast<std::uint8_t>(highlight.role) <= lowBits(roleBits)
           && highlight.range.location >= 0 && highlight.range.length >= 0
           && static_cast<std::uint64_t>(highlight.range.location) <= lowBits(layout.locationBits)
           && static_cast<std::uint64_t>(highlight.range.length) <= lowBits(layout.lengthBits);
}

// The highlight must fit the layout, or a large location would spill into the length. With 6 bits
// each, role 3, location 5 and length 7 give 3 + (5 << 4) + (7 << 10) = 7251.
std::uint64_t encode(const Highlight &highlight, Layout layout)
{
    return std::uint64_t{static_cast<std::uint8_t>(highlight.role)}
           | static_cast<std::uint64_t>(highlight.range.location) << roleBits
           | static_cast<std::uint64_t>(highlight.range.length) << (roleBits + layout.locationBits);
}

// Bits above the highlight's own are left out.
Highlight decode(std::uint64_t bits, Layout layout)
{
    Highlight highlight;
    highlight.role = static_cast<Role>(bits & lowBits(roleBits));
    highlight.range.location
        = static_cast<std::int32_t>((bits >> roleBits) & lowBits(layout.locationBits));
    // The length is masked although it is the topmost field, because inWordAt passes a word that
    // still has later highlights above it.
    highlight.range.length = static_cast<std::int32_t>((bits >> (roleBits + layout.locationBits))
                                                       & lowBits(layout.lengthBits));
    return highlight;
}

// --- highlights in the word ---------------------------------------------------------------------

// The word holding highlights: bit 0 set, the count less one in bits 1 to 3, then the highlights
// from bit 4, sharing 60 bits equally: the fewer they are, the larger each may be. A line's
// highlights follow each other a blank or two apart, so each is held by its distance from the end
// of the one before (from 0 for the first) in the bits of its location: highlights out of order
// or overlapping are not held in the word.
constexpr unsigned inWordCountShift = 1;
constexpr unsigned inWordFirstBit = 4;
constexpr unsigned inWordBits = 60;
// Indexed by the count less one. Each row with its role bits uses all 60 bits: 1 × 60, 2 × 30, 3 ×
// 20, 4 × 15, 5 × 12 and 6 × 10. Six highlights may thus lie at most 3 apart and be at most 15
// long.
constexpr std::array<Layout, HighlightList::largestInWord> inWordLayouts
    = {{{28, 28}, {13, 13}, {8, 8}, {6, 5}, {3, 5}, {2, 4}}};

// Checked while compiling, so a changed table that overflows the word or grows with the count does
// not build.
constexpr bool inWordLayoutsFit()
{
    for (std::size_t count = 1; count <= inWordLayouts.size(); ++count) {
        if (widthOf(inWordLayouts[count - 1]) * count > inWordBits)
            return false;
        // Fewer highlights may each be larger: a list that does not fit does not with one more.
        if (count > 1
            && (inWordLayouts[count - 1].locationBits > inWordLayouts[count - 2].locationBits
                || inWordLayouts[count - 1].lengthBits > inWordLayouts[count - 2].lengthBits))
            return false;
    }
    // The count less one has three bits, which hold up to 7; six highlights need 5.
    return inWordFirstBit + inWordBits <= 64
           && lowBits(inWordFirstBit - inWordCountShift) >= HighlightList::largestInWord - 1;
}
static_assert(inWordLayoutsFit());

std::size_t inWordCount(std::uint64_t word)
{
    // Low bits 0101 hold 2 above the tag bit, which means three highlights. The word must be one
    // that holds highlights.
    return ((word >> inWordCountShift) & lowBits(inWordFirstBit - inWordCountShift)) + 1;
}

// Walks from the first highlight, because each distance means something only once the end before
// it is known. The index must be below the count, since the loop stops nowhere else.
Highlight inWordAt(std::uint64_t word, std::size_t index)
{
    const Layout layout = inWordLayouts[inWordCount(word) - 1];
    std::int32_t end = 0;
    for (std::size_t i = 0;; ++i) {
        Highlight highlight = decode(word >> (inWordFirstBit + i * widthOf(layout)), layout);
        // Turns the distance back into a location: after a highlight at 2 of length 3, a distance
        // of 1 gives 6.
        highlight.range.location += end;
        if (i == index)
            return highlight;
        end = highlight.range.location + highlight.range.length;
    }
}

// Each highlight with its distance from the end of the one before in place of its location.
template<class Visit>
void eachFromTheOneBefore(std::span<const Highlight> highlights, Visit &&visit)
{
    // Kept in 64 bits so that the difference of two 32-bit positions cannot overflow.
    std::int64_t end = 0;
    for (const Highlight &highlight : highlights) {
        visit(highlight.range.location - end, highlight);
        end = highlight.range.end();
    }
}

bool fitInWord(std::span<const Highlight> highlights)
{
    // An empty list is the word 0 instead, as a count less one cannot express it. The upper bound
    // also guards the table lookup below.
    if (highlights.empty() || highlights.size() > HighlightList::largestInWord)
        return false;
    const Layout layout = inWordLayouts[highlights.size() - 1];
    bool fit = true;
    eachFromTheOneBefore(highlights, [&](std::int64_t distance, const Highlight &highlight) {
        // The distance is tested in 64 bits before it is ever narrowed; `fits` then gets location
        // 0 and judges the length and the role. An overlap gives a negative distance and fails.
        fit = fit && distance >= 0
              && static_cast<std::uint64_t>(distance) <= lowBits(layout.locationBits)
              && fits(Highlight{HighlightRange(0, highlight.range.length), highlight.role}, layout);
    });
    return fit;
}

// The highlights must fit in the word.
std::uint64_t inWordOf(std::span<const Highlight> highlights)
{
    const Layout layout = inWordLayouts[highlights.size() - 1];
    // The leading 1 marks the word as holding highlights. For three of them the low bits are 1 | 2
    // << 1 = 5.
    std::uint64_t word = 1 | (highlights.size() - 1) << inWordCountShift;
    unsigned at = inWordFirstBit;
    // Highlights at 2 (length 3) and 6 (length 4) are stored with distances 2 and 1, the second
    // from bit 4 + 30 = 34.
    eachFromTheOneBefore(highlights, [&](std::int64_t distance, const Highlight &highlight) {
        const Highlight held{HighlightRange(distance, highlight.range.length), highlight.role};
        word |= encode(held, layout) << at;
        at += widthOf(layout);
    });
    return word;
}

// A short list's highlights, with room for one more.
struct FewHighlights
{
    // One more highlight changes the layout of all of them, so they are unpacked here, added to
    // and packed again.
    std::array<Highlight, HighlightList::largestInWord + 1> items;
    std::size_t count = 0;

    // The list must have no more than largestInWord highlights; callers test the size first, as
    // the copy does not.
    explicit FewHighlights(const HighlightList &list)
    {
        for (const Highlight &highlight : list)
            items[count++] = highlight;
    }
    // Points into this object, so it must not outlive it.
    std::span<const Highlight> view() const { return std::span(items.data(), count); }
};

bool fitInWord(const HighlightList &list)
{
    // The size is tested first, since a longer list would overrun the array in FewHighlights.
    return list.size() <= HighlightList::largestInWord && fitInWord(FewHighlights(list).view());
}

// --- highlights in a block ----------------------------------------------------------------------

constexpr Layout tinyLayout{6, 6};
constexpr Layout compactLayout{14, 14};
// Both layouts fill their integer: 4 + 6 + 6 = 16 bits and 4 + 14 + 14 = 32.
static_assert(widthOf(tinyLayout) <= 16 && widthOf(compactLayout) <= 32);

// A packed highlight: its location as is, its length below its role.
struct PackedHighlight
{
    // Holds the bits of a signed location: -5 is stored as 4294967291 and converts back to -5.
    std::uint32_t location = 0;
    std::uint32_t lengthAndRole = 0;
};
constexpr unsigned packedLengthBits = 24;
static_assert(sizeof(PackedHighlight) == 8 && sizeof(Role) == 1,
              "a role is packed in the 8 bits above the length");

// The forms of a block, each holding every highlight the one before it holds.
Storage narrowestBlockFor(const Highlight &highlight)
{
    // Tried from the narrowest up, so the first form that fits is the answer.
    if (fits(highlight, tinyLayout))
        return Storage::tiny;
    if (fits(highlight, compactLayout))
        return Storage::compact;
    // The location needs no test here. A negative length, or one above 16777215, needs the wide
    // form.
    if (highlight.range.length >= 0
        && static_cast<std::uint64_t>(highlight.range.length) <= lowBits(packedLengthBits))
        return Storage::packed;
    return Storage::wide;
}

bool holds(Storage storage, const Highlight &highlight)
{
    // Relies on the order of the enumerators in Storage, as do the uses of std::max below: a wider
    // form must compare greater.
    return narrowestBlockFor(highlight) <= storage;
}

bool shortHead(Storage storage)
{
    return storage == Storage::tiny || storage == Storage::compact;
}

// A block's head: its count and its room, in 16 bits each for the two narrow forms.
struct Head
{
    std::size_t size = 0;
    std::size_t capacity = 0;
};
// The head as it lies in the block; Head is the same pair widened for use in the code.
template<class Count>
struct HeadIn
{
    Count size;
    Count capacity;
};
using ShortHead = HeadIn<std::uint16_t>;
using LongHead = HeadIn<std::uint32_t>;

// 65535 entries. rebuild moves a larger list to the packed form, and blockCopy refuses what a head
// cannot count.
constexpr std::size_t largestShortRoom = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t largestRoom = std::numeric_limits<std::uint32_t>::max();

std::size_t headBytes(Storage storage)
{
    return shortHead(storage) ? sizeof(ShortHead) : sizeof(LongHead);
}

std::size_t entryBytes(Storage storage)
{
    switch (storage) {
    case Storage::tiny:
        return sizeof(std::uint16_t);
    case Storage::compact:
        return sizeof(std::uint32_t);
    case Storage::packed:
        return sizeof(PackedHighlight);
    default:
        return sizeof(Highlight);
    }
}

// The block is raw bytes, so values are copied out rather than read through a cast pointer; that
// asks nothing of the block's type or alignment.
template<class Stored>
Stored readAs(const std::byte *block)
{
    Stored head;
    std::memcpy(&head, block, sizeof head);
    return head;
}

Head readHead(const std::byte *block, Storage storage)
{
    if (shortHead(storage)) {
        const auto head = readAs<ShortHead>(block);
        return Head{head.size, head.capacity};
    }
    const auto head = readAs<LongHead>(block);
    return Head{head.size, head.capacity};
}

// The narrowing loses nothing: blockCopy limits the room to what the head's form can count, and
// the size stays within the room.
void writeHead(std::byte *block, Storage storage, Head head)
{
    if (shortHead(storage)) {
        const ShortHead in{static_cast<std::uint16_t>(head.size),
                           static_cast<std::uint16_t>(head.capacity)};
        std::memcpy(block, &in, sizeof in);
    } else {
        const LongHead in{static_cast<std::uint32_t>(head.size),
                          static_cast<std::uint32_t>(head.capacity)};
        std::memcpy(block, &in, sizeof in);
    }
}

// `entries` points past the head, and the index counts entries, not bytes.
template<class Entry>
Entry readAs(const std::byte *entries, std::size_t index)
{
    Entry entry;
    std::memcpy(&entry, entries + index * sizeof entry, sizeof entry);
    return entry;
}

template<class Entry>
void writeAs(std::byte *entries, std::size_t index, const Entry &entry)
{
    std::memcpy(entries + index * sizeof entry, &entry, sizeof entry);
}

Highlight readEntry(const std::byte *entries, Storage storage, std::size_t index)
{
    switch (storage) {
    case Storage::tiny:
        return decode(readAs<std::uint16_t>(entries, index), tinyLayout);
    case Storage::compact:
        return decode(readAs<std::uint32_t>(entries, index), compactLayout);
    case Storage::packed: {
        const auto packed = readAs<PackedHighlight>(entries, index);
        Highlight highlight;
        highlight.range.location = static_cast<std::int32_t>(packed.location);
        // Masks off the role, which sits in the upper 8 bits; the shift below drops the length in
        // turn.
        highlight.range.length
            = static_cast<std::int32_t>(packed.lengthAndRole & lowBits(packedLengthBits));
        highlight.role = static_cast<Role>(packed.lengthAndRole >> packedLengthBits);
        return highlight;
    }
    default:
        return readAs<Highlight>(entries, index);
    }
}

// The block's form must hold the highlight.
void writeEntry(std::byte *entries, Storage storage, std::size_t index, const Highlight &highlight)
{
    switch (storage) {
    case Storage::tiny:
        // The 64-bit result has nothing above bit 15 when the highlight fits, so the cast drops
        // zeros.
        writeAs(entries, index, static_cast<std::uint16_t>(encode(highlight, tinyLayout)));
        break;
    case Storage::compact:
        writeAs(entries, index, static_cast<std::uint32_t>(encode(highlight, compactLayout)));
        break;
    case Storage::packed:
        // Length 10 with role 20 gives 20 << 24 | 10 = 335544330 in the second field.
        writeAs(entries, index,
                PackedHighlight{static_cast<std::uint32_t>(highlight.range.location),
                                static_cast<std::uint32_t>(highlight.range.length)
                                    | std::uint32_t{static_cast<std::uint8_t>(highlight.role)}
                                          << packedLengthBits});
        break;
    default:
        writeAs(entries, index, highlight);
        break;
    }
}

// Blocks are aligned to 8 bytes so that their address leaves the word's three lowest bits free.
constexpr std::align_val_t blockAlignment{8};
// Bit 0 stays clear in a block's word, since a set bit 0 means highlights in the word.
constexpr unsigned blockFormShift = 1;
constexpr std::uint64_t blockTagBits = 7;

// Forms count from tiny as 0, so packed is 2: a block at 0x1000 becomes the word 0x1004. The
// storage must be one of the four block forms.
std::uint64_t wordOf(std::byte *block, Storage storage)
{
    const auto form = static_cast<unsigned>(storage) - static_cast<unsigned>(Storage::tiny);
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block))
           | std::uint64_t{form} << blockFormShift;
}

} // namespace

// --- the list -----------------------------------------------------------------------------------

HighlightList::HighlightList(std::initializer_list<Highlight> highlights)
{
    append(std::span<const Highlight>(highlights.begin(), highlights.size()));
}

// The copy owns a block of its own, without the spare room, or fits into the word where the other
// list still uses a block.
HighlightList::HighlightList(const HighlightList &other)
    : word_(exactCopy(other))
{ }

HighlightList &HighlightList::operator=(const HighlightList &other)
{
    // Copied before clearing, so assigning a list to itself works and a failed allocation leaves
    // this list as it was.
    const std::uint64_t copy = exactCopy(other);
    clear();
    word_ = copy;
    return *this;
}

HighlightList &HighlightList::operator=(HighlightList &&other) noexcept
{
    // Without this test, moving a list to itself would free its block and lose the highlights.
    if (this != &other) {
        clear();
        word_ = other.word_;
        // Leaves one owner for the block; otherwise both destructors would free it.
        other.word_ = 0;
    }
    return *this;
}

HighlightList::~HighlightList()
{
    clear();
}

HighlightList::Storage HighlightList::storage() const
{
    // Tested first because 0 has bit 0 clear and would otherwise read as a tiny block.
    if (word_ == 0)
        return Storage::none;
    return inWord() ? Storage::inWord : blockStorage();
}

HighlightList::Storage HighlightList::blockStorage() const
{
    // Undoes the tagging in wordOf: the two form bits are added back to tiny. Means something for
    // a block's word alone.
    const auto form = static_cast<unsigned>((word_ & blockTagBits) >> blockFormShift);
    return static_cast<Storage>(static_cast<unsigned>(Storage::tiny) + form);
}

std::byte *HighlightList::block() const
{
    return reinterpret_cast<std::byte *>(static_cast<std::uintptr_t>(word_ & ~blockTagBits));
}

std::size_t HighlightList::size() const
{
    if (word_ == 0)
        return 0;
    return inWord() ? inWordCount(word_) : readHead(block(), blockStorage()).size;
}

std::size_t HighlightList::capacity() const
{
    return inBlock() ? readHead(block(), blockStorage()).capacity : size();
}

// The index must be below size(); it is not checked. An entry in a block is reached directly, one
// in the word by walking there.
Highlight HighlightList::operator[](std::size_t index) const
{
    if (inWord())
        return inWordAt(word_, index);
    const Storage storage = blockStorage();
    return readEntry(block() + headBytes(storage), storage, index);
}

// Stays in the word when the enlarged list fits it; otherwise makes sure of a block with room and
// a wide enough form, then writes the entry and the new count.
void HighlightList::push_back(const Highlight &highlight)
{
    const std::size_t count = size();
    // Doubling keeps repeated additions cheap: a seventh highlight after six in the word gets a
    // block with room for 12. The count + 1 serves the empty list.
    const std::size_t grown = std::max(count + 1, 2 * count);
    if (!inBlock()) {
        if (count < largestInWord) {
            FewHighlights few(*this);
            few.items[few.count++] = highlight;
            if (fitInWord(few.view())) {
                word_ = inWordOf(few.view());
                return;
            }
        }
        // rebuild also measures the highlights leaving the word, so the form chosen here needs to
        // account for the new one alone.
        rebuild(grown, narrowestBlockFor(highlight));
    } else if (count == capacity()) {
        // Grows and widens in one step, so the new highlight cannot call for a second rebuild.
        rebuild(grown, narrowestBlockFor(highlight));
    } else if (!holds(blockStorage(), highlight)) {
        // There is room, but the form is too narrow: location 100 added to a tiny block turns it
        // into a compact one of the same room.
        rebuild(capacity(), narrowestBlockFor(highlight));
    }
    // Read after any rebuild, which may have changed the form and freed the old block.
    const Storage storage = blockStorage();
    std::byte *at = block();
    writeEntry(at + headBytes(storage), storage, count, highlight);
    writeHead(at, storage, Head{count + 1, capacity()});
}

void HighlightList::append(std::span<const Highlight> highlights)
{
    // Without this, appending nothing to an empty list would allocate a block for no highlights.
    if (highlights.empty())
        return;
    const std::size_t total = size() + highlights.size();
    if (!inBlock() && total <= largestInWord) {
        FewHighlights few(*this);
        for (const Highlight &highlight : highlights)
            few.items[few.count++] = highlight;
        if (fitInWord(few.view())) {
            word_ = inWordOf(few.view());
            return;
        }
    }
    // Finds the widest form needed before anything is written, so one rebuild at most is made and
    // the push_back calls below find room and form ready. The room grows to the exact total,
    // without doubling.
    Storage needed = Storage::tiny;
    for (const Highlight &highlight : highlights)
        needed = std::max(needed, narrowestBlockFor(highlight));
    if (!inBlock() || capacity() < total || needed > blockStorage())
        rebuild(std::max(capacity(), total), needed);
    for (const Highlight &highlight : highlights)
        push_back(highlight);
}

void HighlightList::reserve(std::size_t count)
{
    // A list held in the word moves to a block here even if the word could take the later
    // highlights. Tiny is just the lower bound; rebuild widens it for those already held.
    if (count > capacity())
        rebuild(count, Storage::tiny);
}

void HighlightList::shrink_to_fit()
{
    if (!inBlock())
        return;
    const std::size_t count = size();
    // A full block whose highlights do not fit the word is left alone, as a copy would come out
    // the same.
    if (count < capacity() || count == 0 || fitInWord(*this)) {
        const std::uint64_t exact = exactCopy(*this);
        clear();
        word_ = exact;
    }
}

void HighlightList::clear()
{
    // The alignment has to match the one given to operator new in blockCopy.
    if (inBlock())
        ::operator delete(block(), blockAlignment);
    // Leaves an empty list ready for use, and makes a second call harmless.
    word_ = 0;
}

void HighlightList::moveBy(std::int64_t delta)
{
    const auto moved = [delta](Highlight highlight) {
        highlight.range.location = static_cast<std::int32_t>(highlight.range.location + delta);
        return highlight;
    };
    if (inWord()) {
        // Built anew because the first distance changes and may no longer fit. Five highlights
        // moved to start at 100: three still fit the word, the fourth opens a block with room for
        // 6, and shrinking trims that to 5.
        HighlightList result;
        for (const Highlight &highlight : *this)
            result.push_back(moved(highlight));
        result.shrink_to_fit();
        *this = std::move(result);
        return;
    }
    const std::size_t count = size();
    // Checks every highlight before any is written, so the form is settled while the block still
    // holds the old locations.
    for (std::size_t i = 0; i < count; ++i) {
        // The packed form holds any location, and every length the narrower ones hold.
        if (!holds(blockStorage(), moved((*this)[i]))) {
            rebuild(capacity(), Storage::packed);
            break;
        }
    }
    // An empty list may have no block at all, so nothing below may touch one.
    if (count == 0)
        return;
    const Storage storage = blockStorage();
    std::byte *entries = block() + headBytes(storage);
    // Entries keep their size and place, so each can be overwritten as soon as it is read.
    for (std::size_t i = 0; i < count; ++i)
        writeEntry(entries, storage, i, moved(readEntry(entries, storage, i)));
}

void HighlightList::rebuild(std::size_t room, Storage atLeast)
{
    Storage storage = atLeast;
    // A block's form already holds all its highlights, so they need measuring only when they come
    // from the word.
    if (inBlock()) {
        storage = std::max(storage, blockStorage());
    } else {
        for (const Highlight &highlight : *this)
            storage = std::max(storage, narrowestBlockFor(highlight));
    }
    // The narrow forms count in 16 bits, so a room of 65536 takes the packed form even for tiny
    // highlights.
    if (room > largestShortRoom)
        storage = std::max(storage, Storage::packed);
    // The old block must live until it is copied, and if this throws the list is unchanged.
    const std::uint64_t next = blockCopy(*this, room, storage);
    clear();
    word_ = next;
}

std::uint64_t HighlightList::exactCopy(const HighlightList &from)
{
    if (!from.inBlock())
        return from.word_;
    const std::size_t count = from.size();
    // A block may be empty, for instance after reserve; its exact copy is the word 0, with no
    // block.
    if (count == 0)
        return 0;
    if (count <= largestInWord) {
        const FewHighlights few(from);
        if (fitInWord(few.view()))
            return inWordOf(few.view());
    }
    // Keeps the form as it is, even where a narrower one would do.
    return blockCopy(from, count, from.blockStorage());
}

// The room must be at least the size of `from`, and the form must hold each of its highlights. The
// caller takes ownership of the block in the returned word.
std::uint64_t HighlightList::blockCopy(const HighlightList &from, std::size_t room, Storage storage)
{
    // Thrown before the allocation, so there is nothing to release.
    if (room > (shortHead(storage) ? largestShortRoom : largestRoom))
        throw std::length_error("HighlightList: too many highlights");
    const std::size_t count = from.size();
    auto *block = static_cast<std::byte *>(
        ::operator new(headBytes(storage) + room * entryBytes(storage), blockAlignment));
    std::byte *entries = block + headBytes(storage);
    // The same form means the same bytes, copied in one go. Otherwise each highlight is unpacked
    // and packed anew, which also covers those coming from the word.
    if (from.inBlock() && from.blockStorage() == storage) {
        std::memcpy(entries, from.block() + headBytes(storage), count * entryBytes(storage));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            writeEntry(entries, storage, i, from[i]);
    }
    writeHead(block, storage, Head{count, room});
    return wordOf(block, storage);
}

namespace {

// Compares the highlights and their order, not how they are held: a list in the word equals one in
// a roomy block. A template because a vector offers the same size and indexing.
template<class Highlights>
bool sameHighlights(const HighlightList &a, const Highlights &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

} // namespace

bool operator==(const HighlightList &a, const HighlightList &b)
{
    return sameHighlights(a, b);
}

bool operator==(const HighlightList &a, const std::vector<Highlight> &b)
{
    return sameHighlights(a, b);
}

} // namespace devev
