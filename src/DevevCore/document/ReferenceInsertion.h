#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The edit that inserts a reference to a clicked line ("line3", the form the line parser reads
// back) into a sheet: pure text arithmetic, applied and registered for undo by the editor. Every
// position and length is in UTF-16 code units of the sheet text.
namespace devev::ReferenceInsertion {

struct Range
{
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    bool operator==(const Range &) const = default;
};

struct Edit
{
    Range range; // the stretch to replace; empty for a pure insertion
    std::u16string replacement;
    Range selectionAfter; // the selection to set once the replacement is made

    bool operator==(const Edit &) const = default;
};

// `clickedLine` is the 0-based index of the line whose answer was clicked; lines are separated by
// "\n". With the caret on a line below it the reference goes in at the caret, spaced from the
// words around it; otherwise it goes on the line below the clicked one, into that line when it is
// blank, else on a new line. An index past the last line is taken as the last line.
Edit edit(std::u16string_view text, Range selection, std::size_t clickedLine);

} // namespace devev::ReferenceInsertion
