/*
 * Works out line edits as plain values: the functions read the text and a selection and return a
 * range, its replacement and the new selection, or a position, and leave applying them to the
 * caller. Lines are found by searching for line feeds around a position, so no line table has to
 * be kept in step with the text.
 */
#include "notebook/LineEdits.h"

#include <algorithm>

namespace devev::lineedits {

namespace {

// The position must not exceed the text's size. Without a feed before it, lastIndexOf gives -1 and
// the sum is 0; in "ab\ncd", position 4 gives 3.
qsizetype lineStartAt(QStringView text, qsizetype position)
{
    return position <= 0 ? 0 : text.first(position).lastIndexOf(u'\n') + 1;
}

// The end of the line holding the position, after its line feed when it has one.
qsizetype lineEndAt(QStringView text, qsizetype position)
{
    const qsizetype feed = text.indexOf(u'\n', position);
    return feed < 0 ? text.size() : feed + 1;
}

} // namespace

std::optional<Edit> moveLines(const QString &text, NotebookTextView::TextRange selection, bool up)
{
    const QStringView whole(text);
    if (selection.location < 0 || selection.length < 0 || selection.end() > whole.size())
        return std::nullopt;
    // The block: every line the selection touches, less its final line feed.
    const qsizetype start = lineStartAt(whole, selection.location);
    // The last character selected, not the position after it, decides the last line: in "a\nb", a
    // selection of "a\n" leaves "b" out of the block.
    const qsizetype lastCharacter = selection.length > 0 ? selection.end() - 1 : selection.location;
    qsizetype end = lineEndAt(whole, lastCharacter);
    // On an empty last line end equals start, and the feed before it belongs to the line above, so
    // it must stay.
    if (end > start && whole[end - 1] == u'\n')
        --end;
    const QString block = whole.mid(start, end - start).toString();

    // In "one\ntwo\nthree" with the caret at 5, the block is "two" and the range {0, 7} becomes
    // "two\none", caret at 1. Moved down, {4, 9} becomes "three\ntwo", caret at 11. The feed is
    // put between the two lines, so a last line without one needs no special case.
    if (up) {
        if (start == 0)
            return std::nullopt;
        const qsizetype aboveStart = lineStartAt(whole, start - 1);
        const qsizetype aboveLength = start - aboveStart;
        const QString above = whole.mid(aboveStart, aboveLength - 1).toString();
        return Edit{{aboveStart, end - aboveStart},
                    block + QLatin1Char('\n') + above,
                    {selection.location - aboveLength, selection.length}};
    }
    if (end == whole.size())
        return std::nullopt;
    const qsizetype belowStart = end + 1;
    const qsizetype feed = whole.indexOf(u'\n', belowStart);
    const qsizetype belowEnd = feed < 0 ? whole.size() : feed;
    const QString below = whole.mid(belowStart, belowEnd - belowStart).toString();
    return Edit{{start, belowEnd - start},
                below + QLatin1Char('\n') + block,
                {selection.location + below.size() + 1, selection.length}};
}

Edit lineReference(const QString &text, NotebookTextView::TextRange selection)
{
    const qsizetype at = std::clamp<qsizetype>(selection.location, 0, text.size());
    // The test for 0 comes first, as there is no character before it to read.
    const bool bare = at == 0 || text[at - 1] == QLatin1Char('\n')
                      || text[at - 1] == QLatin1Char(' ') || text[at - 1] == QLatin1Char('(');
    const QString typed = bare ? QStringLiteral("line") : QStringLiteral(" line");
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, text.size() - at);
    return Edit{{at, length}, typed, {at + typed.size(), 0}};
}

std::optional<LineSpan> selectedLines(const QString &text, NotebookTextView::TextRange selection)
{
    if (selection.length <= 0 || selection.location < 0 || selection.end() > text.size())
        return std::nullopt;
    const QStringView whole(text);
    LineSpan span;
    span.first = std::count(whole.begin(), whole.begin() + selection.location, u'\n');
    span.last
        = span.first
          + std::count(whole.begin() + selection.location, whole.begin() + selection.end(), u'\n');
    if (span.first < span.last && whole[selection.end() - 1] == u'\n')
        --span.last;
    return span;
}

qsizetype endOfLine(const QString &text, std::int64_t line)
{
    const QStringView whole(text);
    qsizetype start = 0;
    for (std::int64_t i = 0; i < line; ++i) {
        const qsizetype feed = whole.indexOf(u'\n', start);
        if (feed < 0)
            break;
        start = feed + 1;
    }
    const qsizetype feed = whole.indexOf(u'\n', start);
    return feed < 0 ? whole.size() : feed;
}

} // namespace devev::lineedits
