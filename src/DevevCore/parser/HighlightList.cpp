#include "parser/HighlightList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace devev {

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

void HighlightList::pushMaking(const Highlight &highlight)
{
    const bool wide = !packed() || !fitsPacked(highlight);
    const std::size_t count = size();
    replaceBlock(count == capacity() ? std::max(count + 1, 2 * count) : capacity(), wide);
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
    if (count > 0 && wide == !from.packed())
        std::memcpy(block + 1, from.block_ + 1, count * entry);
    else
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
