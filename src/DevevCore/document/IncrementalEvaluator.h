#pragma once

#include "document/KeptReads.h"
#include "document/KeptTotals.h"
#include "document/KeptUnits.h"
#include "document/SheetLineReader.h"
#include "support/RecordSlab.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devev {

// A sheet evaluated again after every edit with only the work the edit makes: each line's outcome
// is kept for as long as its text and everything it read besides (named values and units defined
// above, the last answer, the line above, the lines it refers to, its number, the line count, the
// clock) read the same. An edit is read again from its first changed line, and the lines below
// only as far as what they are handed down differs from before. The outcomes, the grand totals
// and the order of every addition are exactly those of `DocumentEvaluator` over the same text in
// the same context.
class IncrementalEvaluator : private LinesAbove
{
public:
    // What the last `update` changed.
    struct Change
    {
        // Every line was read afresh: the first evaluation, or another context than the clock.
        bool whole = true;
        // Lines [first, first + removed) of the text before became [first, first + inserted);
        // the lines below them moved by inserted − removed.
        std::size_t first = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
        // Lines, numbered in the new text and in order, whose kind, answer, message or flags
        // changed (every inserted line when the edit changed the number of lines), and those
        // whose ranges or highlights changed or whose text the edit changed. Empty when `whole`:
        // every line counts as changed then, and a long sheet's lists would be megabytes.
        std::vector<std::size_t> answers;
        std::vector<std::size_t> highlights;
        // Whether the grand totals may differ; when they kept their number and order, which of
        // them may (by index).
        bool totals = true;
        std::optional<std::vector<std::size_t>> totalsAt;
        // How many lines were read (the others kept their outcomes).
        std::size_t evaluated = 0;
    };

    IncrementalEvaluator();
    ~IncrementalEvaluator();
    IncrementalEvaluator(IncrementalEvaluator &&) noexcept;
    IncrementalEvaluator &operator=(IncrementalEvaluator &&) noexcept;

    // Evaluates the text in the context, keeping what it can of the previous evaluation.
    const Change &update(std::u16string_view text, const EvalContext &context);
    // The same, without a copy of the text: the caller keeps the text alive and unchanged until
    // the next update, forget or destruction (a long sheet's text is then held once, not twice).
    const Change &updateBorrowing(std::u16string_view text, const EvalContext &context);
    // The same, told what changed since the last update: the first `unchangedPrefix` and the last
    // `unchangedSuffix` UTF-16 units are those of the text before (a span wider than the change is
    // fine; nothing changed when both cover the text). The text is read during the call only, so
    // the caller may change it afterwards; an update that is not told the change then reads every
    // line afresh, as no text before is kept to compare with.
    //
    // With `clockReads`, the update reads again at most that many of the lines whose clock
    // readings no longer hold (the first ones, top down, at least one, and fewer when they lie
    // far apart: walking to them costs too): the others keep their outcomes, and what the lines
    // below them read from them, until a later update reads them (`clockPending`). Reading
    // again a long sheet's lines that show the time costs more than a keystroke may take: a
    // caller spreads it over several updates this way, each of which costs a bounded share.
    const Change &updateEdited(std::u16string_view text, std::size_t unchangedPrefix,
                               std::size_t unchangedSuffix, const EvalContext &context,
                               std::optional<std::size_t> clockReads = std::nullopt);
    // Borrows the text in place of the copy of the same text the last update kept, on the same
    // terms as `updateBorrowing`; keeps the copy when the texts differ.
    void borrowText(std::u16string_view text);
    // Lets go of the text of the last update: the next update is told its change, or reads every
    // line afresh.
    void dropText() { text_.drop(); }
    // The next update reads every line afresh.
    void forget();

    const Change &lastChange() const { return change_; }
    // Whether some lines may still show what they read from the clock before the context's
    // instant: the last update read only as many of them as it was allowed to. The next update,
    // at the same instant or another, reads them (as many as it is allowed to), whatever else
    // changed.
    bool clockPending() const { return clockPending_; }
    std::size_t lineCount() const { return lines_.size(); }
    // The outcome of a line, its ranges counted from the start of that line.
    const LineOutcome &outcome(std::size_t line) const override;
    bool joinedBlock(std::size_t line) const override;
    std::int64_t lineStart(std::size_t line) const { return starts_[line]; }
    // The outcomes with their ranges in the sheet, as `DocumentEvaluator::evaluate` gives them.
    std::vector<LineOutcome> sheetOutcomes() const;
    // `DocumentEvaluator::grandTotals` of the outcomes.
    const std::vector<Quantity> &grandTotals() const { return totals_.totals(); }
    // How many blocks of units the kept lines' values share (and a few left over that none
    // holds any more).
    std::size_t sharedUnitCount() const { return units_.size(); }

private:
    struct Line;
    using LinePtr = RecordSlab<Line>::Ptr;
    class ClockCheck;
    class Walk;

    // What a line must be read again for, whatever the edit: bits of `watch_`.
    enum Watch : std::uint8_t {
        watchesNumber = 1,
        watchesCount = 2,
        watchesLines = 4,
        watchesClock = 8,
        failedSummary = 16,
    };
    static std::uint8_t watchOf(const Line &line);

    // The text of the last update, copied or borrowed from the caller, or not kept at all (after
    // an update told its change, whose text the caller may change after it).
    class KeptText
    {
    public:
        std::u16string_view view() const { return borrowed_ ? borrowedView_ : own_; }
        bool known() const { return known_; }
        void keep(std::u16string_view text);
        void borrow(std::u16string_view text);
        void drop();

    private:
        std::u16string own_;
        std::u16string_view borrowedView_;
        bool borrowed_ = false;
        bool known_ = true;
    };
    // The units at either end of the text that an edit left as they were.
    struct Unchanged
    {
        std::size_t prefix = 0;
        std::size_t suffix = 0;
    };
    enum class Keeping { copy, borrow, none };
    const Change &update(std::u16string_view text, const EvalContext &context, Keeping keeping,
                         std::optional<Unchanged> unchanged,
                         std::optional<std::size_t> clockReads = std::nullopt);
    // The length of the last update's text, from its lines.
    std::size_t textLength() const;

    KeptText text_;
    std::optional<EvalContext> context_;
    // The names the lines asked for, which their readings point to.
    NamePool names_;
    // The blocks of names that lines read alike, which their readings share (they point to the
    // names above).
    KeptReads::Pool reads_;
    // The lines' records, each the size of a line alone: a long sheet has hundreds of thousands.
    RecordSlab<Line> slab_;
    std::vector<LinePtr> lines_;
    // Where each line starts in the text, in 32 bits a line as the lines' own ranges are kept
    // (see `LineRange`): a long sheet has hundreds of thousands of lines.
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint8_t> watch_;
    // What the lines above hand down, every so many lines, in line order.
    static constexpr std::size_t checkpointStride = 256;
    std::vector<SheetLineReader::Checkpoint> checkpoints_;
    Change change_;
    // Lines whose clock readings no longer hold at `context_->now` were left unread, the first
    // of them at `clockHeldAbove_`.
    bool clockPending_ = false;
    std::size_t clockHeldAbove_ = 0;
    // Walking this many kept lines costs about as much as reading one line again.
    static constexpr std::size_t linesWalkedPerRead = 64;

    KeptTotals totals_;
    // The kept lines' units, one block for each.
    KeptUnits units_;
};

} // namespace devev
