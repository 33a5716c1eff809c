#include "document/ReferenceInsertion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unicode/uchar.h>
#include <vector>

namespace devev::ReferenceInsertion {

namespace {

std::u16string referenceTo(std::size_t clickedLine)
{
    std::array<char, 24> digits{};
    const auto [end, error]
        = std::to_chars(digits.data(), digits.data() + digits.size(), clickedLine + 1);
    (void)error; // 24 characters hold every 64-bit count
    return u"line" + std::u16string(digits.data(), end);
}

// Spaces, tabs and every other Unicode space separator (no-break space, em space, ...).
bool isBlank(char16_t unit)
{
    return unit == u'\t' || u_charType(unit) == U_SPACE_SEPARATOR;
}

struct Lines
{
    std::vector<std::size_t> starts;
    std::size_t textLength = 0;

    std::size_t count() const { return starts.size(); }
    // Where the line's content ends: at its "\n", or at the end of the text for the last line.
    std::size_t contentEnd(std::size_t line) const
    {
        return line + 1 < starts.size() ? starts[line + 1] - 1 : textLength;
    }
    std::size_t lineAt(std::size_t position) const
    {
        const auto after = std::upper_bound(starts.begin(), starts.end(), position);
        return static_cast<std::size_t>(after - starts.begin()) - 1;
    }
};

Lines linesOf(std::u16string_view text)
{
    Lines lines;
    lines.textLength = text.size();
    lines.starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            lines.starts.push_back(i + 1);
    }
    return lines;
}

// The reference at the caret, on a line below the clicked one, set apart from the words beside
// it by one space on each side that needs it.
Edit insertAtCaret(std::u16string_view text, const Lines &lines, Range selection, std::size_t caret,
                   const std::u16string &reference)
{
    const std::size_t caretLine = lines.lineAt(caret);
    const bool atLineStart = caret == lines.starts[caretLine];
    const bool spaceBefore = !atLineStart && text[caret - 1] != u' ' && text[caret - 1] != u'\t'
                             && text[caret - 1] != u'(';
    const bool spaceAfter = caret < lines.contentEnd(caretLine) && text[caret] != u' '
                            && text[caret] != u'\t' && text[caret] != u')';

    Edit result;
    result.range = {caret, 0};
    result.replacement = (spaceBefore ? u" " : u"") + reference + (spaceAfter ? u" " : u"");
    // An empty selection lands right after the reference, before any space put after it.
    result.selectionAfter = selection.length == 0
                                ? Range{caret + (spaceBefore ? 1 : 0) + reference.size(), 0}
                                : selection;
    return result;
}

// The reference on the line below the clicked one: into that line when it is blank, else on a
// new line pushed in under the clicked one.
Edit insertBelow(std::u16string_view text, const Lines &lines, Range selection,
                 std::size_t clickedLine, const std::u16string &reference)
{
    Edit result;
    if (clickedLine + 1 >= lines.count()) {
        result.range = {text.size(), 0};
        result.replacement = u"\n" + reference;
    } else {
        const std::size_t nextStart = lines.starts[clickedLine + 1];
        const std::size_t nextEnd = lines.contentEnd(clickedLine + 1);
        const std::u16string_view next = text.substr(nextStart, nextEnd - nextStart);
        if (std::all_of(next.begin(), next.end(), isBlank)) {
            result.range = {nextStart, next.size()};
            result.replacement = reference;
        } else {
            result.range = {lines.contentEnd(clickedLine), 0};
            result.replacement = u"\n" + reference;
        }
    }

    // The selection follows the text around it. Only filling a blank line removes text, and that
    // line lies after the caret and so after the whole selection: the shifts never go below zero.
    const std::size_t added = result.replacement.size();
    const std::size_t removed = result.range.length;
    auto shifted = [&](std::size_t position) { return position + added - removed; };
    result.selectionAfter = selection;
    if (result.range.location < selection.location)
        result.selectionAfter.location = shifted(selection.location);
    else if (result.range.location < selection.end())
        result.selectionAfter.length = shifted(selection.length);
    return result;
}

} // namespace

Edit edit(std::u16string_view text, Range selection, std::size_t clickedLine)
{
    const Lines lines = linesOf(text);
    clickedLine = std::min(clickedLine, lines.count() - 1);
    const std::u16string reference = referenceTo(clickedLine);
    const std::size_t caret = std::min(selection.end(), text.size());

    // Clicking the answer of the caret's own line (or of a line below the caret) never inserts at
    // the caret: a line cannot refer to itself or to a line below it.
    if (lines.lineAt(caret) > clickedLine)
        return insertAtCaret(text, lines, selection, caret, reference);
    return insertBelow(text, lines, selection, clickedLine, reference);
}

} // namespace devev::ReferenceInsertion
