#pragma once

#include <cstddef>
#include <vector>

namespace devev {

// Room for `more` entries in a list that holds an entry for every line of a sheet, before an edit
// inserts them. A vector that runs out of room doubles it: the first line break typed in a long
// sheet (some 710,000 lines in 10 MiB) would keep room for as many lines again in every such
// list, megabytes each. Grown by a sixteenth of its length instead, a list is copied once every
// so many added lines, which costs each added line no more than a few copied entries.
template<class T, class Allocator>
void roomForMoreLines(std::vector<T, Allocator> &list, std::size_t more)
{
    const std::size_t needed = list.size() + more;
    if (needed > list.capacity())
        list.reserve(needed + needed / 16 + 16);
}

} // namespace devev
