#pragma once

#include "notebook/NotebookTextView.h"

#include <cstdint>
#include <optional>

#include <QString>

// The text arithmetic of the notebook's line commands: which lines a selection covers, moving a
// block of lines, typing a line reference and where an added sum goes. Lines end at "\n" only;
// positions are UTF-16 units of the sheet's text.
namespace devev::lineedits {

struct Edit
{
    NotebookTextView::TextRange range; // replaced by `replacement`
    QString replacement;
    NotebookTextView::TextRange selectionAfter;
};

// Moves the lines the selection touches one line up or down, past the neighbouring line; the
// selection keeps covering the same characters. Absent at the first (last) line.
std::optional<Edit> moveLines(const QString &text, NotebookTextView::TextRange selection, bool up);

// Types "line" at the selection, with a space before it unless it starts a line or follows a
// space or "(". The caret ends after it.
Edit lineReference(const QString &text, NotebookTextView::TextRange selection);

// The first and last line index a non-empty selection reaches; a selection ending just after a
// line feed does not reach into the next line. Absent for an empty selection or one beyond the
// text.
struct LineSpan
{
    std::int64_t first = 0;
    std::int64_t last = 0;
};
std::optional<LineSpan> selectedLines(const QString &text, NotebookTextView::TextRange selection);

// Where a sum added below a line goes: just before the line's line feed, or at the end of the
// text. A line index past the end stands for the last line.
qsizetype endOfLine(const QString &text, std::int64_t line);

} // namespace devev::lineedits
