// The sheet layout's colours: each line's formats, from the evaluation that coloured the sheet
// last, and colouring, which lets go of the layouts whose colours changed.

#include "notebook/SheetLayout.h"
#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QTextBlock>
#include <QTextDocument>

namespace devev {

namespace {

const QTextCharFormat &roleFormat(Role role)
{
    static const std::array<QTextCharFormat, 9> formats = [] {
        std::array<QTextCharFormat, 9> result;
        for (int i = 0; i < 9; ++i) {
            const Role each = static_cast<Role>(i);
            result[i].setForeground(Theme::color(each));
            if (each == Role::ref) {
                result[i].setFontUnderline(true);
                result[i].setUnderlineStyle(QTextCharFormat::SingleUnderline);
                result[i].setUnderlineColor(Theme::withAlpha(Theme::ref(), 0.6));
            }
        }
        return result;
    }();
    return formats[static_cast<std::size_t>(role)];
}

// Roles drawn exactly as plain text need no range of their own.
bool looksPlain(Role role)
{
    return role != Role::ref && Theme::color(role) == Theme::plain();
}

const QTextCharFormat &plainFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setForeground(Theme::plain());
        return result;
    }();
    return format;
}

// A very long line is set without the font's ligatures and contextual forms (writing systems that
// need shaping keep it): shaping is most of the cost of laying it out.
const QTextCharFormat &longLineFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result = plainFormat();
        result.setFontStyleStrategy(QFont::PreferNoShaping);
        return result;
    }();
    return format;
}

} // namespace

QList<QTextLayout::FormatRange> SheetLayout::formatsFor(const QTextBlock &block, int line,
                                                        bool withFallback) const
{
    QList<QTextLayout::FormatRange> formats;
    const int length = block.length() - 1;
    if (length <= 0)
        return formats;
    formats.append({0, length, length > rowByRowLength ? longLineFormat() : plainFormat()});
    spans_.clear();
    if (spansOf_ && !colorsStale_)
        spansOf_(line, spans_);
    for (const Span &span : spans_) {
        if (looksPlain(span.role))
            continue;
        const int start = std::clamp(span.start, 0, length);
        const int end = std::clamp(span.start + span.length, start, length);
        if (end > start)
            formats.append({start, end - start, roleFormat(span.role)});
    }
    if (withFallback)
        coverage_.appendFallbackRanges(block.text(), formats);
    return formats;
}

void SheetLayout::applyFormats(const QTextBlock &block, QTextLayout &layout,
                               const QList<QTextLayout::FormatRange> &formats)
{
    // The document hears of the new formats as a change of the line. It is handed on now, while
    // this layout knows it for what it is; left waiting, it would join the next edit and make
    // everything between the two be laid out again.
    applyingFormats_ = true;
    formatsBlock_ = std::make_pair(block.position(), block.length());
    layout.setFormats(formats);
    document()->markContentsDirty(block.position(), block.length());
    formatsBlock_.reset();
    applyingFormats_ = false;
}

void SheetLayout::setSpansSource(SpansOf spansOf)
{
    spansOf_ = std::move(spansOf);
}

void SheetLayout::recolor(int line)
{
    if (line < 0 || line >= lineCount())
        return;
    LineState &state = lines_[static_cast<std::size_t>(line)];
    if (LinePieces *pieces = piecesOf(line)) {
        // Its pieces keep their rows and take their colours when they are next looked at.
        pieces->lineFormats.reset();
        pieces->markColorsStale();
        recoloredFirst_ = recoloredFirst_ < 0 ? line : std::min(recoloredFirst_, line);
        recoloredLast_ = std::max(recoloredLast_, line);
    } else if (state.laidOut) {
        // Its rows stay where they are; the new formats come with its next layout.
        state.laidOut = false;
        recoloredFirst_ = recoloredFirst_ < 0 ? line : std::min(recoloredFirst_, line);
        recoloredLast_ = std::max(recoloredLast_, line);
    }
}

void SheetLayout::recolorAll()
{
    for (int line = 0; line < lineCount(); ++line)
        recolor(line);
}

void SheetLayout::finishColoring()
{
    // The lines laid out plain meanwhile take their colours with their next layout.
    colorsStale_ = false;
    if (std::exchange(laidOutPlain_, false)) {
        for (int line = 0; line < lineCount(); ++line) {
            LineState &state = lines_[static_cast<std::size_t>(line)];
            if (state.plain) {
                state.plain = false;
                recolor(line);
            }
        }
    }
    if (recoloredFirst_ < 0)
        return;
    updateLines(recoloredFirst_, recoloredLast_);
    recoloredFirst_ = recoloredLast_ = -1;
}

} // namespace devev
