#pragma once

// Random editing sessions over a sheet, as a person makes them: typing words, numbers and line
// feeds, deleting, pasting lines, moving a line, moving the caret, and, between edits, the clock
// moving, the rates changing and the settings that change answers. Sessions of large edits add
// selections of many lines deleted or pasted over, everything replaced, lines joined, blocks of
// lines moved, and undo and redo. The steps are drawn from a
// source of numbers (a seeded generator in the tests, the fuzzer's bytes in the fuzz lane), so that
// a failing session can be replayed. Also: the first difference between two evaluations of one
// sheet.

#include "DevevCore/document/SheetTestSupport.h"
#include "document/OutcomeIdentity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devev::testing {

struct SheetStep
{
    enum class Kind { replace, moveLineDown, caret, clock, rates, emBase, dateOrder, undo, redo };

    Kind kind = Kind::replace;
    // replace: the UTF-16 range [position, position + length) becomes `text`; caret: the caret
    // goes to `position`.
    std::size_t position = 0;
    std::size_t length = 0;
    std::u16string text;
    // moveLineDown: the block of `lines` lines from this one swaps with the line below it.
    std::size_t line = 0;
    std::size_t lines = 1;
    // clock: how far it moves.
    double seconds = 0;

    bool changesText() const
    {
        return kind == Kind::replace || kind == Kind::moveLineDown || kind == Kind::undo
               || kind == Kind::redo;
    }
};

// A sheet in which every line hands something down or reads something from above: named values,
// a custom unit, continuations, references, random numbers, summary rows, ans, the clock, lines
// still being typed, and amounts in a currency without a rate, which stand apart in the totals.
inline const std::vector<std::u16string> &dependentSheetLines()
{
    static const std::vector<std::u16string> lines = {
        u"rate = 5",
        u"1 crate = 12 kg",
        u"3 crates to kg",
        u"rate * 2",
        u"+ 10",
        u"* 3",
        u"line1 + line3",
        u"line40",
        u"Total",
        u"random number between 1 and 100",
        u"",
        u"ans + 1",
        u"x = 2",
        u"if rate > 3 then y = 1 else y = 2",
        u"y + x",
        u"z =",
        u"w = 2 *",
        u"today + 3 days",
        u"now",
        u"time in Tokyo",
        u"June 4",
        u"3pm Tokyo",
        u"hours until midnight",
        u"now to unix",
        u"Average",
        u"Median",
        u"Count",
        u"",
        u"$5 + €3",
        u"Total in EUR",
        u"line2 + 1",
        u"a dozen = 12",
        u"crates",
        u"10 crates in kg",
        u"hourly rate = $65",
        u"hourly rate * 40",
        u"1 km + 500 m",
        u"1 em to px",
        u"Total",
        u"100 THB",
        u"20 THB",
    };
    return lines;
}

inline std::u16string dependentSheet()
{
    std::u16string text;
    for (const std::u16string &line : dependentSheetLines())
        text += (text.empty() ? u"" : u"\n") + line;
    return text;
}

// Line n of a sheet of many amounts of a few kinds in turn: plain numbers, lengths, masses, and
// money in two currencies (which, without rates, cannot be added and make totals of their own),
// with a blank line or a heading now and then. The kept totals sum each kind apart, with a
// checkpoint every 64 amounts of a kind, so that the kinds' checkpoints fall on lines of their own.
inline std::u16string amountsSheetLine(std::size_t n)
{
    std::string line;
    switch (n % 6) {
    case 0:
        line = std::to_string(n);
        break;
    case 1:
        line = std::to_string(n) + " m";
        break;
    case 2:
        line = std::to_string(n % 50) + " kg";
        break;
    case 3:
        line = n % 4 == 3 ? "# part" : "";
        break;
    case 4:
        line = n % 5 == 4 ? std::to_string(n % 30) + " EUR" : "$" + std::to_string(n % 90);
        break;
    default:
        line = std::to_string(n) + " cm";
        break;
    }
    return text::toUtf16(line);
}

inline std::u16string amountsSheet(std::size_t lines)
{
    std::u16string text;
    for (std::size_t n = 0; n < lines; ++n)
        text += (n ? u"\n" : u"") + amountsSheetLine(n);
    return text;
}

inline std::vector<std::u16string_view> splitLines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t feed = text.find(u'\n', start);
        if (feed == std::u16string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
}

// Where line `line` starts and ends (without its line feed) in the text.
inline std::pair<std::size_t, std::size_t> lineBounds(std::u16string_view text, std::size_t line)
{
    std::size_t start = 0;
    for (std::size_t n = 0; n < line; ++n)
        start = text.find(u'\n', start) + 1;
    const std::size_t feed = text.find(u'\n', start);
    return {start, feed == std::u16string_view::npos ? text.size() : feed};
}

// Moving a block of lines down past the line below it, as a replacement of the lines involved.
inline SheetStep moveLineDownAsReplace(std::u16string_view text, std::size_t line,
                                       std::size_t lines = 1)
{
    const std::size_t start = lineBounds(text, line).first;
    const std::size_t end = lineBounds(text, line + lines - 1).second;
    const auto [nextStart, nextEnd] = lineBounds(text, line + lines);
    SheetStep step;
    step.position = start;
    step.length = nextEnd - start;
    step.text = std::u16string(text.substr(nextStart, nextEnd - nextStart)) + u"\n"
                + std::u16string(text.substr(start, end - start));
    return step;
}

inline std::size_t lineCountOf(std::u16string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
}

class SheetSteps
{
public:
    using Draw = std::function<std::uint32_t()>;
    // Small: keystrokes, short deletions and pastes of a few lines. Large: half of the steps
    // span many lines, or the whole sheet.
    enum class Sizes { small, large };

    // `pasted` are the lines a paste may insert.
    SheetSteps(Draw draw, std::vector<std::u16string> pasted, Sizes sizes = Sizes::small)
        : draw_(std::move(draw))
        , pasted_(std::move(pasted))
        , sizes_(sizes)
    { }

    SheetStep next(std::u16string_view text)
    {
        if (sizes_ == Sizes::large && below(2) == 0)
            return large(text);
        const std::uint32_t roll = below(100);
        if (roll < 35)
            return typing(text);
        if (roll < 55)
            return deleting(text);
        if (roll < 67)
            return pasting(text);
        if (roll < 73)
            return deletingLine(text);
        if (roll < 75) {
            SheetStep step;
            step.kind = SheetStep::Kind::caret;
            step.position = position(text);
            return step;
        }
        if (roll < 82 && std::count(text.begin(), text.end(), u'\n') > 0) {
            SheetStep step;
            step.kind = SheetStep::Kind::moveLineDown;
            step.line
                = below(static_cast<std::uint32_t>(std::count(text.begin(), text.end(), u'\n')));
            return step;
        }
        return contextChange();
    }

private:
    std::uint32_t below(std::uint32_t bound) { return bound == 0 ? 0 : draw_() % bound; }
    std::size_t pick(std::size_t bound) { return below(static_cast<std::uint32_t>(bound)); }

    // An edit over many lines: a selection deleted or pasted over, from anywhere in a line to
    // anywhere in another; everything replaced; two lines joined; a block moved; undo, redo.
    SheetStep large(std::u16string_view text)
    {
        const std::size_t lines = lineCountOf(text);
        const std::uint32_t roll = below(100);
        SheetStep step;
        if (roll < 45) {
            const std::size_t first = pick(lines);
            const std::size_t last = std::min(lines - 1, first + pick(300));
            const auto [firstStart, firstEnd] = lineBounds(text, first);
            const auto [lastStart, lastEnd] = lineBounds(text, last);
            // At the start of a line, or inside it; to the end of a line, its feed, or inside.
            const std::size_t from
                = pick(2) ? firstStart : firstStart + pick(firstEnd - firstStart + 1);
            const std::size_t to = std::max(from, std::min(text.size(), lastEnd + pick(2)));
            step.position = from;
            step.length = to - from;
            if (roll >= 25)
                step.text = pastedLines(1 + pick(80));
            return step;
        }
        if (roll < 52) {
            step.length = text.size();
            if (roll >= 48)
                step.text = pastedLines(pick(120));
            return step;
        }
        if (roll < 65 && lines > 1) {
            step.position = lineBounds(text, pick(lines - 1)).second;
            step.length = 1;
            return step;
        }
        if (roll < 78 && lines > 1) {
            step.kind = SheetStep::Kind::moveLineDown;
            step.line = pick(lines - 1);
            step.lines = 1 + pick(std::min<std::size_t>(lines - 1 - step.line, 100));
            return step;
        }
        step.kind = roll < 92 ? SheetStep::Kind::undo : SheetStep::Kind::redo;
        return step;
    }

    // Lines drawn from those a paste may insert, the last without its line feed.
    std::u16string pastedLines(std::size_t count)
    {
        std::u16string text;
        for (std::size_t n = 0; n < count && !pasted_.empty(); ++n)
            text += (n ? u"\n" : u"") + pasted_[pick(pasted_.size())];
        return text;
    }

    std::size_t position(std::u16string_view text)
    {
        return below(static_cast<std::uint32_t>(text.size() + 1));
    }

    std::size_t lineStart(std::u16string_view text)
    {
        const auto count = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), u'\n'));
        return lineBounds(text, below(count + 1)).first;
    }

    SheetStep typing(std::u16string_view text)
    {
        // What people type: digits, operators, names used in the sheets, units, line feeds.
        static const std::array<std::u16string_view, 32> pieces
            = {u"1",     u"7",  u"0",  u"42",  u".5",    u" ",    u" ",    u"\n",
               u"\n",    u"+ ", u"* ", u" - ", u" / ",   u" = ",  u"x",    u"rate",
               u"crate", u"kg", u"km", u"$",   u"%",     u"line", u"3",    u"total",
               u"ans",   u"#",  u": ", u"// ", u"today", u"now",  u" to ", u"in EUR"};
        SheetStep step;
        step.position = position(text);
        step.text = pieces[below(pieces.size())];
        return step;
    }

    SheetStep deleting(std::u16string_view text)
    {
        SheetStep step;
        step.position = position(text);
        step.length = std::min<std::size_t>(1 + below(8), text.size() - step.position);
        return step;
    }

    SheetStep pasting(std::u16string_view text)
    {
        SheetStep step;
        step.position = lineStart(text);
        const std::uint32_t count = 1 + below(3);
        for (std::uint32_t n = 0; n < count && !pasted_.empty(); ++n)
            step.text += pasted_[below(static_cast<std::uint32_t>(pasted_.size()))] + u"\n";
        return step;
    }

    SheetStep deletingLine(std::u16string_view text)
    {
        const auto count = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), u'\n'));
        const auto [start, end] = lineBounds(text, below(count + 1));
        SheetStep step;
        step.position = start;
        step.length = std::min(end + 1, text.size()) - start;
        return step;
    }

    SheetStep contextChange()
    {
        SheetStep step;
        const std::uint32_t roll = below(10);
        if (roll < 7) {
            // A keystroke later, a second, a minute, an hour, past midnight, a step back.
            static const std::array<double, 7> moves = {0.3, 1, 59.5, 3600, 86400, 43210, -1};
            step.kind = SheetStep::Kind::clock;
            step.seconds = moves[below(moves.size())];
        } else if (roll < 8) {
            step.kind = SheetStep::Kind::rates;
        } else if (roll < 9) {
            step.kind = SheetStep::Kind::emBase;
        } else {
            step.kind = SheetStep::Kind::dateOrder;
        }
        return step;
    }

    Draw draw_;
    std::vector<std::u16string> pasted_;
    Sizes sizes_;
};

// The edits made, as an editor's undo keeps them: each undone puts back the text it replaced,
// each redone makes it again.
class SheetHistory
{
public:
    void apply(std::u16string &text, std::size_t position, std::size_t length, std::u16string with)
    {
        Edit edit{position, text.substr(position, length), std::move(with)};
        text.replace(position, length, edit.inserted);
        undone_.clear();
        done_.push_back(std::move(edit));
    }
    void undo(std::u16string &text) { step(text, done_, undone_, false); }
    void redo(std::u16string &text) { step(text, undone_, done_, true); }

private:
    struct Edit
    {
        std::size_t position;
        std::u16string removed;
        std::u16string inserted;
    };
    // Takes the last edit of `from` back (or makes it again, `forward`) and keeps it in `to`.
    static void step(std::u16string &text, std::vector<Edit> &from, std::vector<Edit> &to,
                     bool forward)
    {
        if (from.empty())
            return;
        Edit edit = std::move(from.back());
        from.pop_back();
        const std::u16string &now = forward ? edit.removed : edit.inserted;
        text.replace(edit.position, now.size(), forward ? edit.inserted : edit.removed);
        to.push_back(std::move(edit));
    }

    std::vector<Edit> done_;
    std::vector<Edit> undone_;
};

// The step's edit of the text; other steps leave it alone. Undo and redo need the history of
// the edits; without one they change nothing.
inline void applyToText(const SheetStep &step, std::u16string &text,
                        SheetHistory *history = nullptr)
{
    SheetHistory scratch;
    SheetHistory &edits = history ? *history : scratch;
    switch (step.kind) {
    case SheetStep::Kind::replace:
        edits.apply(text, step.position, step.length, step.text);
        break;
    case SheetStep::Kind::moveLineDown: {
        const SheetStep replace = moveLineDownAsReplace(text, step.line, step.lines);
        edits.apply(text, replace.position, replace.length, replace.text);
        break;
    }
    case SheetStep::Kind::undo:
        edits.undo(text);
        break;
    case SheetStep::Kind::redo:
        edits.redo(text);
        break;
    default:
        break;
    }
}

// The step's change of the context; other steps leave it alone.
inline void applyToContext(const SheetStep &step, EvalContext &context)
{
    switch (step.kind) {
    case SheetStep::Kind::clock:
        context.now = Instant(context.now.secondsSince1970 + step.seconds);
        break;
    case SheetStep::Kind::rates:
        if (context.rates) {
            double &euro = context.rates->rates["EUR"];
            euro = euro == 0.92 ? 0.95 : 0.92;
        }
        break;
    case SheetStep::Kind::emBase:
        context.emBasePixels = context.emBasePixels == 16 ? 20 : 16;
        break;
    case SheetStep::Kind::dateOrder:
        context.monthFirstDates = !context.monthFirstDates;
        break;
    case SheetStep::Kind::replace:
    case SheetStep::Kind::moveLineDown:
    case SheetStep::Kind::caret:
    case SheetStep::Kind::undo:
    case SheetStep::Kind::redo:
        break;
    }
}

inline std::string describeLayout(const LineOutcome &outcome)
{
    std::string text = "(" + std::to_string(outcome.range.location) + ", "
                       + std::to_string(outcome.range.length) + ")";
    for (const Highlight &highlight : outcome.highlights) {
        text += " " + roleName(highlight.role) + "(" + std::to_string(highlight.range.location)
                + ", " + std::to_string(highlight.range.length) + ")";
    }
    if (const OptionalRange label = outcome.labelRange())
        text += " label " + std::to_string(label->length);
    return text;
}

// The first line where two evaluations of the text differ in anything (to the last bit), or a
// difference of the totals; nothing when they are the same.
inline std::optional<std::string> firstDifference(std::u16string_view text,
                                                  const std::vector<LineOutcome> &expected,
                                                  const std::vector<LineOutcome> &actual,
                                                  const std::vector<Quantity> &expectedTotals,
                                                  const std::vector<Quantity> &actualTotals)
{
    if (expected.size() != actual.size())
        return "line count " + std::to_string(expected.size()) + " expected, "
               + std::to_string(actual.size()) + " given";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LineOutcome &e = expected[i];
        const LineOutcome &a = actual[i];
        if (identity::sameAnswer(e, a) && identity::sameLayout(e, a))
            continue;
        const std::u16string_view line = text.substr(static_cast<std::size_t>(e.range.location),
                                                     static_cast<std::size_t>(e.range.length));
        return "line " + std::to_string(i + 1) + " \"" + text::toUtf8(line).substr(0, 80)
               + "\": expected " + describe(e) + " " + describeLayout(e) + ", given " + describe(a)
               + " " + describeLayout(a);
    }
    if (expectedTotals.size() != actualTotals.size())
        return "total count differs";
    for (std::size_t i = 0; i < expectedTotals.size(); ++i) {
        if (!identity::same(expectedTotals[i], actualTotals[i]))
            return "total " + std::to_string(i) + ": expected " + describe(expectedTotals[i])
                   + ", given " + describe(actualTotals[i]);
    }
    return std::nullopt;
}

} // namespace devev::testing
