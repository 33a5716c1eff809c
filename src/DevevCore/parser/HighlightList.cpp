#include "parser/HighlightList.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace devev {

namespace {

// A highlight in 8 bytes: its location as is, its length below its role.
struct PackedHighlight
{
    std::uint32_t location = 0;
    std::uint32_t lengthAndRole = 0;
};

constexpr unsigned lengthBits = 24;
constexpr std::uint32_t largestPackedLength = (std::uint32_t{1} << lengthBits) - 1;
static_assert(sizeof(Role) == 1, "a role is packed in the 8 bits above the length");

bool fitsPacked(const Highlight &highlight)
{
    return highlight.range.length >= 0
           && static_cast<std::uint32_t>(highlight.range.length) <= largestPackedLength;
}

PackedHighlight pack(const Highlight &highlight)
{
    return PackedHighlight{static_cast<std::uint32_t>(highlight.range.location),
                           static_cast<std::uint32_t>(highlight.range.length)
                               | std::uint32_t{static_cast<std::uint8_t>(highlight.role)}
                                     << lengthBits};
}

Highlight unpack(const PackedHighlight &packed)
{
    Highlight highlight;
    highlight.range.location = static_cast<std::int32_t>(packed.location);
    highlight.range.length = static_cast<std::int32_t>(packed.lengthAndRole & largestPackedLength);
    highlight.role = static_cast<Role>(packed.lengthAndRole >> lengthBits);
    return highlight;
}

} // namespace

struct HighlightList::Block
{
    // The count, then the room, then whether the highlights are plain ones: the highlights follow.
    std::uint32_t size = 0;
    std::uint32_t capacity : 31 = 0;
    std::uint32_t wide : 1 = 0;

    static constexpr std::size_t largestCapacity = (std::size_t{1} << 31) - 1;

    PackedHighlight *packedAt(std::size_t index)
    {
        return reinterpret_cast<PackedHighlight *>(this + 1) + index;
    }
    Highlight *wideAt(std::size_t index) { return reinterpret_cast<Highlight *>(this + 1) + index; }

    Highlight at(std::size_t index) { return wide ? *wideAt(index) : unpack(*packedAt(index)); }
    void put(std::size_t index, const Highlight &highlight)
    {
        if (wide)
            new (wideAt(index)) Highlight(highlight);
        else
            new (packedAt(index)) PackedHighlight(pack(highlight));
    }
};

static_assert(sizeof(PackedHighlight) == 8 && alignof(PackedHighlight) <= 4);
static_assert(alignof(Highlight) <= 4, "the highlights follow the block's 8-byte head");

HighlightList::HighlightList(std::initializer_list<Highlight> highlights)
{
    append(std::span<const Highlight>(highlights.begin(), highlights.size()));
}

HighlightList::HighlightList(const HighlightList &other)
    : block_(copyOf(other, other.size(), other.size(), !other.packed()))
{ }

HighlightList &HighlightList::operator=(const HighlightList &other)
{
    if (this != &other) {
        Block *copy = copyOf(other, other.size(), other.size(), !other.packed());
        clear();
        block_ = copy;
    }
    return *this;
}

HighlightList &HighlightList::operator=(HighlightList &&other) noexcept
{
    if (this != &other) {
        clear();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

HighlightList::~HighlightList()
{
    clear();
}

std::size_t HighlightList::size() const
{
    return block_ ? block_->size : 0;
}

std::size_t HighlightList::capacity() const
{
    return block_ ? block_->capacity : 0;
}

bool HighlightList::packed() const
{
    return !block_ || !block_->wide;
}

Highlight HighlightList::operator[](std::size_t index) const
{
    return block_->at(index);
}

void HighlightList::push_back(const Highlight &highlight)
{
    const bool wide = !packed() || !fitsPacked(highlight);
    const std::size_t count = size();
    if (count == capacity())
        replaceBlock(std::max(count + 1, 2 * count), wide);
    else if (wide != !packed())
        replaceBlock(capacity(), wide);
    block_->put(count, highlight);
    ++block_->size;
}

void HighlightList::append(std::span<const Highlight> highlights)
{
    if (highlights.empty())
        return;
    const bool wide = !packed() || !std::all_of(highlights.begin(), highlights.end(), fitsPacked);
    const std::size_t room = std::max(capacity(), size() + highlights.size());
    if (room != capacity() || wide != !packed())
        replaceBlock(room, wide);
    for (const Highlight &highlight : highlights)
        push_back(highlight);
}

void HighlightList::reserve(std::size_t count)
{
    if (count > capacity())
        replaceBlock(count, !packed());
}

void HighlightList::shrink_to_fit()
{
    if (empty())
        clear();
    else if (capacity() > size())
        replaceBlock(size(), !packed());
}

void HighlightList::clear()
{
    ::operator delete(block_);
    block_ = nullptr;
}

void HighlightList::moveBy(std::int64_t delta)
{
    for (std::size_t i = 0; i < size(); ++i) {
        if (block_->wide) {
            HighlightRange &range = block_->wideAt(i)->range;
            range.location = static_cast<std::int32_t>(range.location + delta);
        } else {
            PackedHighlight &packed = *block_->packedAt(i);
            packed.location += static_cast<std::uint32_t>(delta);
        }
    }
}

namespace {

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

HighlightList::Block *HighlightList::copyOf(const HighlightList &from, std::size_t count,
                                            std::size_t capacity, bool wide)
{
    if (capacity == 0)
        return nullptr;
    if (capacity > Block::largestCapacity)
        throw std::length_error("HighlightList: too many highlights");
    const std::size_t entry = wide ? sizeof(Highlight) : sizeof(PackedHighlight);
    Block *block = new (::operator new(sizeof(Block) + capacity * entry)) Block;
    block->capacity = static_cast<std::uint32_t>(capacity) & Block::largestCapacity;
    block->wide = wide ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i)
        block->put(i, from[i]);
    block->size = static_cast<std::uint32_t>(count);
    return block;
}

void HighlightList::replaceBlock(std::size_t capacity, bool wide)
{
    Block *next = copyOf(*this, size(), capacity, wide);
    clear();
    block_ = next;
}

} // namespace devev
