/*
 * Keeps one kind per line in whichever of two vectors `wide_` selects, the other staying empty;
 * `set` alone moves the kinds to the wide one, `reset` alone goes back, and the rest work on the
 * one in use.
 */
#include "document/LineKinds.h"

#include "support/LineListGrowth.h"

#include <algorithm>
#include <cstring>

namespace devev {

namespace {

template<class T>
void replaceLines(std::vector<T> &kinds, std::size_t first, std::size_t removed,
                  std::size_t inserted)
{
    // `first + removed` must not pass the end; erasing first lets the new lines reuse the freed
    // slots.
    kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(first),
                kinds.begin() + static_cast<std::ptrdiff_t>(first + removed));
    roomForMoreLines(kinds, inserted);
    kinds.insert(kinds.begin() + static_cast<std::ptrdiff_t>(first), inserted, 0);
}

} // namespace

void LineKinds::reset(std::size_t count)
{
    // Swapping with a temporary gives the memory back, which `clear` would keep.
    std::vector<std::uint32_t>().swap(wideKinds_);
    wide_ = false;
    narrowKinds_.assign(count, 0);
}

void LineKinds::set(std::size_t line, std::uint32_t kind)
{
    if (wide_) {
        wideKinds_[line] = kind;
        return;
    }
    if (kind > largestNarrow) {
        // Carries over the spare room too, so that later inserts need not reallocate at once.
        wideKinds_.reserve(narrowKinds_.capacity());
        wideKinds_.assign(narrowKinds_.begin(), narrowKinds_.end());
        std::vector<std::uint8_t>().swap(narrowKinds_);
        wide_ = true;
        wideKinds_[line] = kind;
        return;
    }
    narrowKinds_[line] = static_cast<std::uint8_t>(kind);
}

void LineKinds::replace(std::size_t first, std::size_t removed, std::size_t inserted)
{
    if (wide_)
        replaceLines(wideKinds_, first, removed, inserted);
    else
        replaceLines(narrowKinds_, first, removed, inserted);
}

std::size_t LineKinds::next(std::size_t from, std::uint32_t kind) const
{
    const std::size_t count = size();
    // A caller stepping on from the last line passes `size()` here.
    if (from >= count)
        return count;
    if (wide_) {
        return static_cast<std::size_t>(
            std::find(wideKinds_.begin() + static_cast<std::ptrdiff_t>(from), wideKinds_.end(),
                      kind)
            - wideKinds_.begin());
    }
    // `memchr` compares only the low byte: 256 would match lines of kind 0.
    if (kind > largestNarrow)
        return count;
    const void *found
        = std::memchr(narrowKinds_.data() + from, static_cast<int>(kind), count - from);
    return found ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(found)
                                            - narrowKinds_.data())
                 : count;
}

} // namespace devev
