#pragma once

#include "parser/Role.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

namespace devev {

// A line's highlights in the room of one 64-bit word: a long sheet keeps them for every line, and
// most lines are short, with a few highlights near their start, one after the other.
//
// Up to six highlights are held in the word itself when they are small enough and follow each
// other closely, with no heap block at all. Otherwise the word points to a block holding them in
// the narrowest of four forms that holds every highlight of the list exactly:
// - tiny, 2 bytes each: a location and a length below 64, a role below 16;
// - compact, 4 bytes each: a location and a length below 2^14, a role below 16;
// - packed, 8 bytes each: any 32-bit location, a length below 2^24, any role;
// - wide: the plain 12-byte highlight.
// Tiny and compact blocks start with a 4-byte head (count and room in 16 bits each), the others
// with an 8-byte one. glibc gives a request of up to 24 bytes its smallest chunk (32 bytes with its
// own head): so it takes a line of up to ten tiny or five compact highlights.
//
// Lists kept by the evaluator hold locations from the start of their line; other lists hold them
// from the start of the sheet, in the packed or the wide form. Every highlight reads back exactly
// as it was put in, whatever its values.
//
// Reads as a std::vector<Highlight> whose elements are handed out by value.
class HighlightList
{
public:
    class const_iterator;
    using iterator = const_iterator;
    using value_type = Highlight;
    using size_type = std::size_t;

    // Where a list holds its highlights, narrowest first.
    enum class Storage : std::uint8_t { none, inWord, tiny, compact, packed, wide };
    static constexpr std::size_t largestInWord = 6;

    HighlightList() = default;
    HighlightList(std::initializer_list<Highlight> highlights);
    HighlightList(const HighlightList &other);
    HighlightList(HighlightList &&other) noexcept
        : word_(other.word_)
    {
        other.word_ = 0;
    }
    HighlightList &operator=(const HighlightList &other);
    HighlightList &operator=(HighlightList &&other) noexcept;
    ~HighlightList();

    bool empty() const { return size() == 0; }
    std::size_t size() const;
    // Highlights held in the word count as their own room: another may or may not fit beside them.
    std::size_t capacity() const;
    Highlight operator[](std::size_t index) const;
    Highlight front() const { return (*this)[0]; }
    Highlight back() const { return (*this)[size() - 1]; }
    const_iterator begin() const;
    const_iterator end() const;

    void push_back(const Highlight &highlight);
    void append(std::span<const Highlight> highlights);
    void reserve(std::size_t count);
    // Lets go of the room the growth left over, and of the block when the word can hold the
    // highlights.
    void shrink_to_fit();
    // Lets go of the highlights and of the block.
    void clear();
    // Every location moved by `delta`, in the 32-bit count of a highlight's location.
    void moveBy(std::int64_t delta);

    Storage storage() const;

    friend bool operator==(const HighlightList &a, const HighlightList &b);
    friend bool operator==(const HighlightList &a, const std::vector<Highlight> &b);

private:
    // A word whose lowest bit is set holds the highlights itself; any other word but 0 is the
    // address of a block, aligned to 8 bytes, with the block's form in the two bits above.
    bool inWord() const { return (word_ & 1) != 0; }
    bool inBlock() const { return word_ != 0 && !inWord(); }
    Storage blockStorage() const;
    std::byte *block() const;

    // Makes the list a block of `room` highlights in a form no narrower than `atLeast`, holding
    // the highlights it holds.
    void rebuild(std::size_t room, Storage atLeast);
    // The word of a list holding `from`'s highlights without room to spare.
    static std::uint64_t exactCopy(const HighlightList &from);
    // The word of a block of `room` highlights in `storage` holding `from`'s highlights.
    static std::uint64_t blockCopy(const HighlightList &from, std::size_t room, Storage storage);

    std::uint64_t word_ = 0;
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

static_assert(sizeof(HighlightList) == 8, "a long sheet keeps a list a line");

inline HighlightList::const_iterator HighlightList::begin() const
{
    return const_iterator(this, 0);
}

inline HighlightList::const_iterator HighlightList::end() const
{
    return const_iterator(this, size());
}

} // namespace devev
