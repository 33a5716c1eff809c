#pragma once

#include "parser/Role.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <span>
#include <vector>

namespace devev {

// A line's highlights in the room of one pointer (null when there are none) to one heap block: a
// long sheet keeps them for every line. The block holds a count, then the highlights packed in 8
// bytes each: the 32-bit location, the length in 24 bits and the role in 8. A highlight whose
// length does not fit 24 bits (a heading or a comment of 2^24 UTF-16 units or more, or a negative
// length) turns the whole block into plain 12-byte highlights, so every highlight reads back
// exactly as it was put in.
//
// Reads as a std::vector<Highlight> whose elements are handed out by value.
class HighlightList
{
public:
    class const_iterator;
    using iterator = const_iterator;
    using value_type = Highlight;
    using size_type = std::size_t;

    HighlightList() = default;
    HighlightList(std::initializer_list<Highlight> highlights);
    HighlightList(const HighlightList &other);
    HighlightList(HighlightList &&other) noexcept
        : block_(other.block_)
    {
        other.block_ = nullptr;
    }
    HighlightList &operator=(const HighlightList &other);
    HighlightList &operator=(HighlightList &&other) noexcept;
    ~HighlightList();

    bool empty() const { return size() == 0; }
    std::size_t size() const { return block_ ? block_->size : 0; }
    std::size_t capacity() const { return block_ ? block_->capacity : 0; }
    Highlight operator[](std::size_t index) const { return block_->at(index); }
    Highlight front() const { return (*this)[0]; }
    Highlight back() const { return (*this)[size() - 1]; }
    const_iterator begin() const;
    const_iterator end() const;

    void push_back(const Highlight &highlight)
    {
        // Most highlights go into room already there, in the form the list already has.
        if (block_ && block_->size < block_->capacity && (block_->wide || fitsPacked(highlight)))
            block_->put(block_->size++, highlight);
        else
            pushMaking(highlight);
    }
    void append(std::span<const Highlight> highlights);
    void reserve(std::size_t count);
    // Lets go of the room the growth left over; of the block itself when the list is empty.
    void shrink_to_fit();
    // Lets go of the block.
    void clear();
    // Every location moved by `delta`, in the 32-bit count of a highlight's location.
    void moveBy(std::int64_t delta);

    // Whether the highlights are held in 8 bytes each, not as plain highlights.
    bool packed() const { return !block_ || !block_->wide; }

    friend bool operator==(const HighlightList &a, const HighlightList &b);
    friend bool operator==(const HighlightList &a, const std::vector<Highlight> &b);

private:
    // A highlight in 8 bytes: its location as is, its length below its role.
    struct PackedHighlight
    {
        std::uint32_t location = 0;
        std::uint32_t lengthAndRole = 0;
    };
    static constexpr unsigned lengthBits = 24;
    static constexpr std::uint32_t largestPackedLength = (std::uint32_t{1} << lengthBits) - 1;

    static bool fitsPacked(const Highlight &highlight)
    {
        return highlight.range.length >= 0
               && static_cast<std::uint32_t>(highlight.range.length) <= largestPackedLength;
    }
    static PackedHighlight pack(const Highlight &highlight)
    {
        return PackedHighlight{static_cast<std::uint32_t>(highlight.range.location),
                               static_cast<std::uint32_t>(highlight.range.length)
                                   | std::uint32_t{static_cast<std::uint8_t>(highlight.role)}
                                         << lengthBits};
    }
    static Highlight unpack(const PackedHighlight &packed)
    {
        Highlight highlight;
        highlight.range.location = static_cast<std::int32_t>(packed.location);
        highlight.range.length
            = static_cast<std::int32_t>(packed.lengthAndRole & largestPackedLength);
        highlight.role = static_cast<Role>(packed.lengthAndRole >> lengthBits);
        return highlight;
    }

    // The head of the block: the count, the room, and whether the highlights are plain ones
    // rather than packed. The highlights follow it.
    struct Block
    {
        std::uint32_t size = 0;
        std::uint32_t capacity : 31 = 0;
        std::uint32_t wide : 1 = 0;

        static constexpr std::size_t largestCapacity = (std::size_t{1} << 31) - 1;

        PackedHighlight *packedAt(std::size_t index)
        {
            return reinterpret_cast<PackedHighlight *>(this + 1) + index;
        }
        Highlight *wideAt(std::size_t index)
        {
            return reinterpret_cast<Highlight *>(this + 1) + index;
        }
        Highlight at(std::size_t index) { return wide ? *wideAt(index) : unpack(*packedAt(index)); }
        void put(std::size_t index, const Highlight &highlight)
        {
            if (wide)
                new (wideAt(index)) Highlight(highlight);
            else
                new (packedAt(index)) PackedHighlight(pack(highlight));
        }
    };

    static_assert(sizeof(Role) == 1, "a role is packed in the 8 bits above the length");
    static_assert(sizeof(PackedHighlight) == 8 && sizeof(Block) == 8);
    static_assert(alignof(PackedHighlight) <= 4 && alignof(Highlight) <= 4,
                  "the highlights follow the block's 8-byte head");

    // Adds a highlight that needs a block made first: one with more room, or of plain highlights.
    void pushMaking(const Highlight &highlight);
    // A block for `capacity` highlights holding the first `count` of these, packed when `wide` is
    // false; null for no room.
    static Block *copyOf(const HighlightList &from, std::size_t count, std::size_t capacity,
                         bool wide);
    void replaceBlock(std::size_t capacity, bool wide);

    Block *block_ = nullptr;
};

class HighlightList::const_iterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Highlight;
    using difference_type = std::ptrdiff_t;
    using reference = Highlight;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const HighlightList *list, std::size_t index)
        : list_(list)
        , index_(index)
    { }

    Highlight operator*() const { return (*list_)[index_]; }
    Highlight operator[](difference_type n) const
    {
        return (*list_)[static_cast<std::size_t>(static_cast<difference_type>(index_) + n)];
    }
    const_iterator &operator++()
    {
        ++index_;
        return *this;
    }
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++index_;
        return before;
    }
    const_iterator &operator--()
    {
        --index_;
        return *this;
    }
    const_iterator operator--(int)
    {
        const_iterator before = *this;
        --index_;
        return before;
    }
    const_iterator &operator+=(difference_type n)
    {
        index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
        return *this;
    }
    const_iterator &operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator at, difference_type n) { return at += n; }
    friend const_iterator operator+(difference_type n, const_iterator at) { return at += n; }
    friend const_iterator operator-(const_iterator at, difference_type n) { return at -= n; }
    friend difference_type operator-(const const_iterator &a, const const_iterator &b)
    {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b)
    {
        return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator &a, const const_iterator &b)
    {
        return a.index_ <=> b.index_;
    }

private:
    const HighlightList *list_ = nullptr;
    std::size_t index_ = 0;
};

static_assert(sizeof(HighlightList) == sizeof(void *), "a long sheet keeps a list a line");

inline HighlightList::const_iterator HighlightList::begin() const
{
    return const_iterator(this, 0);
}

inline HighlightList::const_iterator HighlightList::end() const
{
    return const_iterator(this, size());
}

} // namespace devev
