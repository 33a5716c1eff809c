/*
 * Builds clipboard text by walking the sheet line by line and looking up each line's displayed
 * answer by its 0-based number. One walk covers a selection and puts answers in place of summary
 * rows; the other covers the whole sheet and appends answers to their lines. Both leave out
 * answers that copyableAnswer() rejects, and return nothing when no answer was used.
 */
#include "notebook/AnswerCopy.h"

#include "Engine.h"
#include "platform/EngineText.h"

#include <algorithm>

namespace devev::answercopy {

using platform::utf16View;

namespace {

// White space and line breaks of any kind at both ends go.
QStringView trimmedOfSpace(QStringView text)
{
    return text.trimmed();
}

// Only spaces and tabs go: a no-break space or a stray "\r" is part of what the user wrote.
QStringView trimmedOfSpacesAndTabs(QStringView text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::optional<QString> copyableAnswer(const Displayed &displayed, std::int64_t line)
{
    const auto found = displayed.find(line);
    // An answer starting with U+26A0 counts as an error and is not copied.
    if (found == displayed.end() || found->second.startsWith(QChar(0x26A0)))
        return std::nullopt;
    return found->second;
}

std::optional<SelectionCopy> selectionWithSummaryValues(const QString &text,
                                                        NotebookTextView::TextRange range,
                                                        const Displayed &displayed)
{
    if (range.length <= 0 || range.location < 0 || range.end() > text.size())
        return std::nullopt;
    const QStringView whole(text);
    // In "a\nbc\nd" a selection from 3 has one line break before it, so line is 1 and lineStart is
    // 2. On the first line lastIndexOf() gives -1 and lineStart becomes 0.
    std::int64_t line = std::count(whole.begin(), whole.begin() + range.location, u'\n');
    qsizetype lineStart = whole.first(range.location).lastIndexOf(u'\n') + 1;

    SelectionCopy copy;
    qsizetype at = range.location;
    while (at < range.end()) {
        const qsizetype feed = whole.indexOf(u'\n', at);
        const qsizetype lineEnd = feed < 0 ? whole.size() : feed + 1;
        const QStringView content
            = whole.mid(lineStart, (feed < 0 ? whole.size() : feed) - lineStart);
        // The piece is the selected part of this line, with its line break if selected; it can be
        // shorter than the line at either end of the selection.
        const QStringView piece = whole.mid(at, std::min(lineEnd, range.end()) - at);
        std::optional<QString> answer;
        // Comparing trimmed text lets "Total" count as the whole of "  Total", while "Tot" does
        // not.
        if (DocumentEvaluator::isSummaryRow(utf16View(content))
            && trimmedOfSpace(piece) == trimmedOfSpace(content))
            answer = copyableAnswer(displayed, line);
        if (answer) {
            copy.text += *answer;
            // The answer replaces the piece including its line break, so the break is put back to
            // keep the next line separate.
            if (piece.endsWith(u'\n'))
                copy.text += QLatin1Char('\n');
            copy.answers.append(*answer);
        } else {
            copy.text += piece;
        }
        ++line;
        at = lineEnd;
        lineStart = lineEnd;
    }
    if (copy.answers.isEmpty())
        return std::nullopt;
    // A lone answer loses the space around it: a selected "Total\n" with answer 42 first gives
    // "42\n", then "42". This comes before the status is chosen, which then reads "Copied 42".
    if (copy.answers.size() == 1 && trimmedOfSpace(copy.text) == copy.answers.front())
        copy.text = copy.answers.front();
    copy.status
        = copy.text.contains(QLatin1Char('\n'))
              ? QStringLiteral("Copied with Total as ") + copy.answers.join(QStringLiteral(", "))
              : QStringLiteral("Copied ") + copy.text;
    return copy;
}

std::optional<QString> allResultsText(const QString &text,
                                      const std::function<bool(std::int64_t)> &isValueLine,
                                      const Displayed &displayed)
{
    QStringList lines;
    bool wroteAnswer = false;
    const QStringView whole(text);
    std::int64_t index = 0;
    // The bound includes the size so that the empty line after a final line break is visited; the
    // last pass sets start to size + 1 and ends the loop.
    for (qsizetype start = 0; start <= whole.size(); ++index) {
        qsizetype feed = whole.indexOf(u'\n', start);
        if (feed < 0)
            feed = whole.size();
        const QStringView line = trimmedOfSpacesAndTabs(whole.mid(start, feed - start));
        start = feed + 1;
        const auto answer = isValueLine(index) ? copyableAnswer(displayed, index) : std::nullopt;
        if (answer) {
            lines.append(line.toString() + QStringLiteral(" = ") + *answer);
            wroteAnswer = true;
        } else if (line.isEmpty()) {
            // A blank line is kept only after a non-blank one, which drops leading blanks and
            // reduces a run to one.
            if (!lines.isEmpty() && !lines.back().isEmpty())
                lines.append(QString());
        } else {
            lines.append(line.toString());
        }
    }
    // A blank line at the end was added before it was known that nothing follows.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (!wroteAnswer)
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

} // namespace devev::answercopy
