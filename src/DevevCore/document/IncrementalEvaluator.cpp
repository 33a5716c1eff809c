// The sheet kept between edits: finding the stretch of lines an edit replaced, walking the lines
// from the top with what each hands down, and reading again only the lines whose text or readings
// changed. The walk stops below the edit once every line further down would be handed down
// exactly what it was before and nothing else it watches (its number, the line count, the lines
// it refers to, the clock) has changed.

#include "document/IncrementalEvaluator.h"

#include "document/KeptReads.h"
#include "document/OutcomeIdentity.h"
#include "support/LineListGrowth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <limits>
#include <unordered_set>

namespace devev {

struct IncrementalEvaluator::Line
{
    // Ranges from the start of the line; `outcome.range.length` is the line's length in UTF-16
    // units, without the line feed, from before the line is first read.
    LineOutcome outcome;
    LineEffects effects;
    // Empty when the line read nothing besides its text and the context, as most lines do.
    KeptReads reads;
};

namespace {

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

template<class T>
const T *lastWritten(const std::vector<std::pair<std::string, T>> &writes, const std::string &name)
{
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
        if (write->first == name)
            return &write->second;
    }
    return nullptr;
}

// The names whose value after the line may differ between two readings of it: a name is the
// same only when both readings left it the same value.
template<class T, class Same>
void compareWrites(const std::vector<std::pair<std::string, T>> &before,
                   const std::vector<std::pair<std::string, T>> &after, Same same,
                   std::unordered_set<std::string> &dirty)
{
    auto judge = [&](const std::string &name) {
        const T *old = lastWritten(before, name);
        const T *now = lastWritten(after, name);
        if (old && now && same(*old, *now))
            dirty.erase(name);
        else
            dirty.insert(name);
    };
    for (const auto &write : before)
        judge(write.first);
    for (const auto &write : after)
        judge(write.first);
}

} // namespace

// Whether a line's clock readings still read the same at the context's instant. The days of the
// zones lines asked for are worked out once per update.
class IncrementalEvaluator::ClockCheck
{
public:
    explicit ClockCheck(const EvalContext &context)
        : context_(context)
    { }

    bool holds(const KeptReads::Clock &reads)
    {
        const Instant now = context_.now;
        if (reads.span && !reads.span->holds(now))
            return false;
        for (const platform::TimeZone *zone : reads.days) {
            const auto today = dayOfNow(zone);
            if (!today || !today->holds(reads.read))
                return false;
        }
        return true;
    }

private:
    // The instants of today in the zone: the line read the same day when it read the clock in it.
    // The lines' zones are those of the sheet's pool, one for each identifier: known by address.
    std::optional<LineReads::ClockSpan> dayOfNow(const platform::TimeZone *zone)
    {
        for (const auto &[known, span] : days_) {
            if (known == zone)
                return span;
        }
        const Instant now = context_.now;
        const platform::Calendar calendar = context_.calendar.withTimeZone(*zone);
        std::optional<LineReads::ClockSpan> span;
        const auto start = calendar.startOfDay(now);
        const auto tomorrow = calendar.adding(platform::CalendarUnit::day, 1, now);
        const auto next = tomorrow ? calendar.startOfDay(*tomorrow) : std::nullopt;
        if (start && next && *start <= now && now < *next)
            span = LineReads::ClockSpan{start->secondsSince1970, next->secondsSince1970};
        days_.emplace_back(zone, span);
        return span;
    }

    const EvalContext &context_;
    std::vector<std::pair<const platform::TimeZone *, std::optional<LineReads::ClockSpan>>> days_;
};

// One update's walk down the sheet.
class IncrementalEvaluator::Walk
{
public:
    // `clock` tells the lines whose clock readings no longer hold, of which `lastStale` is the
    // last line kept from before.
    Walk(IncrementalEvaluator &sheet, std::size_t first, std::size_t inserted,
         std::vector<LinePtr> removed, std::ptrdiff_t shift, bool countChanged,
         std::optional<ClockCheck> clock, std::optional<std::size_t> lastStale)
        : sheet_(sheet)
        , reader_(*sheet.context_, static_cast<std::int64_t>(sheet.lines_.size()), sheet)
        , first_(first)
        , end_(first + inserted)
        , removed_(std::move(removed))
        , lineForLine_(removed_.size() == inserted)
        , shift_(shift)
        , countChanged_(countChanged)
        , clock_(std::move(clock))
        , lastStale_(lastStale)
    { }

    // Walks from the checkpoint (or the top) to where nothing below can change; returns that
    // line, or the line count.
    std::size_t run(const SheetLineReader::Checkpoint *from)
    {
        std::size_t k = 0;
        if (from) {
            reader_.resume(*from);
            k = from->line;
        }
        std::size_t lastSaved = k;
        const std::size_t count = sheet_.lines_.size();
        for (; k < count; ++k) {
            if (k >= end_ && nothingLeftBelow(k))
                return k;
            // A checkpoint every so many lines, fewer the more the lines hand down, so that
            // keeping them costs no more than walking the lines.
            const std::size_t handed = reader_.variables().size() + reader_.customUnits().size();
            if (k >= lastSaved + checkpointStride + handed) {
                saved_.push_back(reader_.checkpoint(k));
                lastSaved = k;
            }
            if (k == first_)
                forgetRemoved();
            if (k >= first_ && k < end_) {
                if (lineForLine_) {
                    // The line before is let go of once compared: a whole sheet read again holds
                    // its lines once, not twice.
                    readAgain(k, *removed_[k - first_], true);
                    removed_[k - first_].reset();
                } else {
                    readNew(k);
                }
                continue;
            }
            if (mustRead(k, *sheet_.lines_[k]))
                readAgain(k, *sheet_.lines_[k], false);
            else
                keep(k);
        }
        return count;
    }

    std::vector<SheetLineReader::Checkpoint> takeCheckpoints() { return std::move(saved_); }

private:
    // --- the state handed down, compared with the walk before -----------------------------------

    // What the lines removed by the edit handed down is gone. A stretch replaced line for line
    // is compared line by line instead, as lines read again are.
    void forgetRemoved()
    {
        if (lineForLine_)
            return;
        for (const auto &line : removed_)
            handedDownDifferently(line->effects);
        if (!removed_.empty()) {
            prevChanged_ = true;
            answersChanged_ = true;
        }
        // Nothing reads them after this.
        std::vector<LinePtr>().swap(removed_);
    }

    // A line of one walk without a counterpart in the other: whatever it handed down may now be
    // different.
    void handedDownDifferently(const LineEffects &effects)
    {
        for (const auto &[name, value] : effects.variables())
            dirtyNames_.insert(name);
        for (const auto &[name, unit] : effects.units())
            dirtyUnits_.insert(name);
        ansDirty_ = ansDirty_ || effects.setsAns;
        blockDirty_ = blockDirty_ || effects.joinsBlock || effects.clearsBlock;
    }

    // Whether no line from k down can read anything other than it did: the state handed down is
    // what it was, and no line below watches what changed.
    bool nothingLeftBelow(std::size_t k)
    {
        if (!dirtyNames_.empty() || !dirtyUnits_.empty() || ansDirty_ || blockDirty_
            || prevChanged_)
            return false;
        const auto pending = lastPending();
        return !pending || *pending < k;
    }

    std::optional<std::size_t> lastPending()
    {
        if (!lastWatched_) {
            // Once per walk: the last line with each watch bit.
            lastWatched_.emplace();
            lastWatched_->fill(std::nullopt);
            // From the bottom up, until every bit is found: most lines watch nothing, and a
            // long sheet's walk (a share of a clock catch-up) should not look at each bit of each.
            const std::vector<std::uint8_t> &watch = sheet_.watch_;
            unsigned missing = (1u << lastWatched_->size()) - 1;
            for (std::size_t k = watch.size(); k-- > 0 && missing != 0;) {
                unsigned found = watch[k] & missing;
                if (found == 0)
                    continue;
                missing &= ~found;
                for (; found != 0; found &= found - 1)
                    (*lastWatched_)[static_cast<std::size_t>(std::countr_zero(found))] = k;
            }
        }
        std::optional<std::size_t> last;
        auto consider = [&](Watch watch) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(unsigned(watch)));
            const std::optional<std::size_t> line = (*lastWatched_)[bit];
            if (line && (!last || *line > *last))
                last = line;
        };
        if (shift_ != 0) {
            consider(watchesNumber);
            consider(failedSummary);
        }
        if (countChanged_)
            consider(watchesCount);
        if (answersChanged_ || shift_ != 0 || countChanged_)
            consider(watchesLines);
        if (lastStale_ && (!last || *lastStale_ > *last))
            last = lastStale_;
        return last;
    }

    bool mustRead(std::size_t k, const Line &line)
    {
        const KeptReads &reads = line.reads;
        if (!reads)
            return false;
        if (reads.block()
            && (blockDirty_
                || (line.outcome.kind == LineOutcome::Kind::error && k >= end_ && shift_ != 0)))
            return true;
        if (reads.sawNoVariables() && !reader_.variables().empty())
            return true;
        for (const LineReads::Name &name : reads.names()) {
            const bool present = name.unit() ? reader_.customUnits().contains(name.name())
                                             : reader_.variables().contains(name.name());
            if (present != name.found())
                return true;
        }
        // A line below the last one the walk may read for the clock keeps its outcome.
        if (reads.clock() && clock_ && lastStale_ && k <= *lastStale_
            && !clock_->holds(*reads.clock()))
            return true;
        return reads.rare() && rareReadsChanged(k, *reads.rare());
    }

    // The values and units the line found (the sheet still has them: `mustRead` asked), and what
    // few lines read besides.
    bool rareReadsChanged(std::size_t k, const LineReads::Rare &reads)
    {
        for (const auto &[name, seen] : reads.variables) {
            if (!identity::same(seen, reader_.variables().find(*name)->second))
                return true;
        }
        for (const auto &[name, seen] : reads.units) {
            if (!identity::sameDefinition(seen, reader_.customUnits().find(*name)->second))
                return true;
        }
        if (const LineReads::Answers *answers = reads.answers.get()) {
            if (answers->ans && !identity::same(*answers->ans, reader_.ans()))
                return true;
            if (answers->above && !identity::same(*answers->above, valueAbove(k)))
                return true;
        }
        if (reads.lineNumber && *reads.lineNumber != static_cast<std::int64_t>(k) + 1)
            return true;
        if (reads.lineCount && *reads.lineCount != reader_.lineCount())
            return true;
        for (const auto &[number, seen] : reads.lines) {
            if (!identity::same(seen, lookup(k, number)))
                return true;
        }
        return false;
    }

    std::optional<Value> valueAbove(std::size_t k) const
    {
        if (k == 0)
            return std::nullopt;
        const LineOutcome &above = sheet_.lines_[k - 1]->outcome;
        return above.kind == LineOutcome::Kind::value ? above.value : std::nullopt;
    }

    // What a reference to line `number` from line k sees now.
    LineLookup lookup(std::size_t k, std::int64_t number) const
    {
        if (number < 1 || number > static_cast<std::int64_t>(k))
            return std::nullopt;
        return lineLookup(sheet_.lines_[static_cast<std::size_t>(number - 1)]->outcome);
    }

    // --- reading and keeping lines --------------------------------------------------------------

    std::u16string_view textOf(std::size_t k) const
    {
        return sheet_.text_.view().substr(
            static_cast<std::size_t>(sheet_.starts_[k]),
            static_cast<std::size_t>(sheet_.lines_[k]->outcome.range.length));
    }

    LinePtr read(std::size_t k)
    {
        LinePtr line = sheet_.slab_.make();
        LineReads reads(sheet_.names_);
        line->outcome = reader_.read(k, textOf(k), 0, &reads, line->effects);
        // Kept for as long as the line is: without the room their growth left over.
        line->outcome.highlights.shrink_to_fit();
        line->reads = KeptReads::keep(std::move(reads), &sheet_.reads_);
        sheet_.units_.share(line->outcome, line->effects);
        ++sheet_.change_.evaluated;
        return line;
    }

    void keep(std::size_t k)
    {
        const LineEffects &effects = sheet_.lines_[k]->effects;
        reader_.carry(k, effects);
        for (const auto &[name, value] : effects.variables())
            dirtyNames_.erase(name);
        for (const auto &[name, unit] : effects.units())
            dirtyUnits_.erase(name);
        if (effects.setsAns)
            ansDirty_ = false;
        if (effects.clearsBlock)
            blockDirty_ = false;
        prevChanged_ = false;
    }

    void readNew(std::size_t k)
    {
        LinePtr line = read(k);
        handedDownDifferently(line->effects);
        prevChanged_ = true;
        answersChanged_ = true;
        if (!sheet_.change_.whole) {
            sheet_.change_.answers.push_back(k);
            sheet_.change_.highlights.push_back(k);
        }
        install(k, std::move(line));
    }

    // Reads a line again and compares it with what it was (with the text it had, when the edit
    // changed it).
    void readAgain(std::size_t k, const Line &old, bool textChanged)
    {
        LinePtr line = read(k);
        const LineEffects &before = old.effects;
        const LineEffects &after = line->effects;
        const bool sameAnswer = identity::sameAnswer(old.outcome, line->outcome);

        compareWrites(
            before.variables(), after.variables(),
            [](const Value &a, const Value &b) { return identity::same(a, b); }, dirtyNames_);
        compareWrites(before.units(), after.units(), identity::sameDefinition, dirtyUnits_);
        // The last answer is the line's own answer.
        if (before.setsAns && after.setsAns && sameAnswer)
            ansDirty_ = false;
        else if (before.setsAns || after.setsAns)
            ansDirty_ = true;
        if (after.clearsBlock && before.clearsBlock)
            blockDirty_ = false;
        else if (after.clearsBlock || before.clearsBlock)
            blockDirty_ = true;
        else if ((before.joinsBlock || after.joinsBlock)
                 && !(before.joinsBlock && after.joinsBlock && sameAnswer))
            blockDirty_ = true;
        prevChanged_ = !sameAnswer;
        answersChanged_ = answersChanged_ || !sameAnswer;

        if (!sheet_.change_.whole) {
            if (!sameAnswer)
                sheet_.change_.answers.push_back(k);
            if (textChanged || !identity::sameLayout(old.outcome, line->outcome))
                sheet_.change_.highlights.push_back(k);
        }
        install(k, std::move(line));
    }

    void install(std::size_t k, LinePtr line)
    {
        sheet_.watch_[k] = watchOf(*line);
        sheet_.lines_[k] = std::move(line);
    }

    IncrementalEvaluator &sheet_;
    SheetLineReader reader_;
    const std::size_t first_;
    const std::size_t end_;
    // The lines the edit replaced, each let go of once nothing reads it any more.
    std::vector<LinePtr> removed_;
    // The stretch replaced its lines one for one: each is compared with the line it replaced.
    const bool lineForLine_;
    const std::ptrdiff_t shift_;
    const bool countChanged_;
    // Only when the clock moved.
    std::optional<ClockCheck> clock_;
    const std::optional<std::size_t> lastStale_;

    // What may be handed down differently from the walk before, at the line being walked.
    std::unordered_set<std::string> dirtyNames_;
    std::unordered_set<std::string> dirtyUnits_;
    bool ansDirty_ = false;
    bool blockDirty_ = false;
    // The line just walked answered differently; some line above did.
    bool prevChanged_ = false;
    bool answersChanged_ = false;

    std::vector<SheetLineReader::Checkpoint> saved_;
    std::optional<std::array<std::optional<std::size_t>, 5>> lastWatched_;
};

IncrementalEvaluator::IncrementalEvaluator() = default;
IncrementalEvaluator::~IncrementalEvaluator() = default;
IncrementalEvaluator::IncrementalEvaluator(IncrementalEvaluator &&) noexcept = default;
IncrementalEvaluator &IncrementalEvaluator::operator=(IncrementalEvaluator &&) noexcept = default;

const LineOutcome &IncrementalEvaluator::outcome(std::size_t line) const
{
    return lines_[line]->outcome;
}

bool IncrementalEvaluator::joinedBlock(std::size_t line) const
{
    return lines_[line]->effects.joinsBlock;
}

std::uint8_t IncrementalEvaluator::watchOf(const Line &line)
{
    std::uint8_t watch = 0;
    if (line.reads.rare()) {
        const LineReads::Rare &reads = *line.reads.rare();
        if (reads.lineNumber)
            watch |= watchesNumber;
        if (reads.lineCount)
            watch |= watchesCount;
        if (!reads.lines.empty())
            watch |= watchesLines;
    }
    if (line.reads.clock())
        watch |= watchesClock;
    if (line.outcome.isSummary && line.outcome.kind == LineOutcome::Kind::error)
        watch |= failedSummary;
    return watch;
}

void IncrementalEvaluator::KeptText::keep(std::u16string_view text)
{
    own_.assign(text);
    borrowedView_ = {};
    borrowed_ = false;
    known_ = true;
}

void IncrementalEvaluator::KeptText::borrow(std::u16string_view text)
{
    std::u16string().swap(own_);
    borrowedView_ = text;
    borrowed_ = true;
    known_ = true;
}

void IncrementalEvaluator::KeptText::drop()
{
    borrow({});
    known_ = false;
}

void IncrementalEvaluator::borrowText(std::u16string_view text)
{
    if (text_.known() && text == text_.view())
        text_.borrow(text);
}

std::size_t IncrementalEvaluator::textLength() const
{
    if (lines_.empty())
        return 0;
    return static_cast<std::size_t>(starts_.back() + lines_.back()->outcome.range.length);
}

void IncrementalEvaluator::forget()
{
    context_.reset();
}

const IncrementalEvaluator::Change &IncrementalEvaluator::update(std::u16string_view text,
                                                                 const EvalContext &context)
{
    return update(text, context, Keeping::copy, std::nullopt);
}

const IncrementalEvaluator::Change &
IncrementalEvaluator::updateBorrowing(std::u16string_view text, const EvalContext &context)
{
    return update(text, context, Keeping::borrow, std::nullopt);
}

const IncrementalEvaluator::Change &
IncrementalEvaluator::updateEdited(std::u16string_view text, std::size_t unchangedPrefix,
                                   std::size_t unchangedSuffix, const EvalContext &context,
                                   std::optional<std::size_t> clockReads)
{
    return update(text, context, Keeping::none, Unchanged{unchangedPrefix, unchangedSuffix},
                  clockReads);
}

const IncrementalEvaluator::Change &
IncrementalEvaluator::update(std::u16string_view text, const EvalContext &context, Keeping keeping,
                             std::optional<Unchanged> unchanged,
                             std::optional<std::size_t> clockReads)
{
    // Positions in the text are kept in 32 bits, as the lines' ranges are (see `LineRange`).
    assert(text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    change_ = Change();
    // Without the text before, nor word of what changed, there is nothing to compare with.
    const bool whole = !context_ || !EvalContext::sameApartFromClock(*context_, context)
                       || (!unchanged && !text_.known());
    const bool clockMoved
        = whole || !sameBits(context_->now.secondsSince1970, context.now.secondsSince1970);
    if (whole) {
        context_ = context;
        // Every line is read afresh: the names the old readings point to go with them, with the
        // readings they share.
        reads_.clear();
        names_.clear();
    } else {
        context_->now = context.now;
    }
    change_.whole = whole;

    // The stretch of lines the edit replaced: from the line of the first changed unit to the line
    // of the last; the text around it is the same before and after.
    const std::u16string_view before = text_.view();
    const std::size_t oldSize = unchanged ? textLength() : before.size();
    const std::size_t newSize = text.size();
    std::size_t first = 0;
    std::size_t removed = lines_.size();
    std::size_t stretchStart = 0;
    std::size_t stretchEnd = newSize;
    if (!whole) {
        const std::size_t limit = std::min(oldSize, newSize);
        // Told what changed, the text before need not be compared with (nor kept).
        const std::size_t prefix
            = unchanged ? std::min(unchanged->prefix, limit)
                        : static_cast<std::size_t>(
                            std::mismatch(before.begin(),
                                          before.begin() + static_cast<std::ptrdiff_t>(limit),
                                          text.begin())
                                .first
                            - before.begin());
        if (prefix == oldSize && prefix == newSize) {
            first = lines_.size();
            removed = 0;
            stretchStart = stretchEnd = newSize;
        } else {
            const std::size_t suffix
                = unchanged ? std::min(unchanged->suffix, limit - prefix)
                            : static_cast<std::size_t>(
                                std::mismatch(before.rbegin(),
                                              before.rbegin()
                                                  + static_cast<std::ptrdiff_t>(limit - prefix),
                                              text.rbegin())
                                    .first
                                - before.rbegin());
            auto lineAt = [&](std::size_t position) {
                return static_cast<std::size_t>(
                    std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()
                    - 1);
            };
            first = lineAt(prefix);
            const std::size_t last = lineAt(oldSize - suffix);
            removed = last - first + 1;
            stretchStart = static_cast<std::size_t>(starts_[first]);
            stretchEnd
                = static_cast<std::size_t>(starts_[last] + lines_[last]->outcome.range.length)
                  + newSize - oldSize;
        }
    }

    // The new lines of the stretch, in place of the old ones. Their lists are counted first and
    // let go of before the walk: for a long sheet read whole they are as long as the sheet.
    const std::size_t oldCount = lines_.size();
    // Every line replaced: the new lines take a store of their own, and the old one goes with the
    // last of the old lines, whatever rooms edits left empty in its blocks.
    if (removed == oldCount)
        slab_ = RecordSlab<Line>();
    std::vector<LinePtr> removedLines;
    std::size_t added = 0;
    {
        std::vector<LinePtr> inserted;
        std::vector<std::uint32_t> insertedStarts;
        if (stretchStart < stretchEnd || removed > 0 || lines_.empty()) {
            const std::size_t count
                = 1
                  + static_cast<std::size_t>(
                      std::count(text.begin() + static_cast<std::ptrdiff_t>(stretchStart),
                                 text.begin() + static_cast<std::ptrdiff_t>(stretchEnd), u'\n'));
            inserted.reserve(count);
            insertedStarts.reserve(count);
            for (std::size_t start = stretchStart;;) {
                const std::size_t feed = text.find(u'\n', start);
                const std::size_t end
                    = feed == std::u16string_view::npos || feed > stretchEnd ? stretchEnd : feed;
                LinePtr line = slab_.make();
                line->outcome.range = TextRange{0, static_cast<std::int64_t>(end - start)};
                inserted.push_back(std::move(line));
                insertedStarts.push_back(static_cast<std::uint32_t>(start));
                if (end >= stretchEnd)
                    break;
                start = end + 1;
            }
        }
        removedLines.assign(
            std::make_move_iterator(lines_.begin() + static_cast<std::ptrdiff_t>(first)),
            std::make_move_iterator(lines_.begin() + static_cast<std::ptrdiff_t>(first + removed)));
        added = inserted.size();
        if (removed == oldCount) {
            // Every line replaced: the new lists take the place of the old ones, without slack.
            lines_ = std::move(inserted);
            starts_ = std::move(insertedStarts);
        } else {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                         lines_.begin() + static_cast<std::ptrdiff_t>(first + removed));
            roomForMoreLines(lines_, added);
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                          std::make_move_iterator(inserted.begin()),
                          std::make_move_iterator(inserted.end()));
            starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first),
                          starts_.begin() + static_cast<std::ptrdiff_t>(first + removed));
            roomForMoreLines(starts_, added);
            starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(first),
                           insertedStarts.begin(), insertedStarts.end());
        }
    }
    const auto moved = static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize);
    if (moved != 0) {
        for (std::size_t k = first + added; k < starts_.size(); ++k)
            starts_[k] = static_cast<std::uint32_t>(starts_[k] + moved);
    }
    if (removed == oldCount) {
        watch_.assign(added, 0);
    } else {
        watch_.erase(watch_.begin() + static_cast<std::ptrdiff_t>(first),
                     watch_.begin() + static_cast<std::ptrdiff_t>(first + removed));
        roomForMoreLines(watch_, added);
        watch_.insert(watch_.begin() + static_cast<std::ptrdiff_t>(first), added, 0);
    }
    // The text before is not read again. The walk reads the lines of this one; an update told
    // its change keeps none once it ends.
    if (keeping == Keeping::copy)
        text_.keep(text);
    else
        text_.borrow(text);

    change_.first = first;
    change_.removed = removed;
    change_.inserted = added;
    // Every inserted line is listed: room for them at once, not grown by doubling.
    if (!whole) {
        change_.answers.reserve(added);
        change_.highlights.reserve(added);
    }

    // The walk starts at the stretch, or higher up at the first line that watches the line count
    // when it changed, or whose clock readings no longer hold, from the last checkpoint above
    // that. It goes on at least to the last line whose readings no longer hold.
    const bool countChanged = lines_.size() != oldCount;
    std::size_t start = std::min(first, lines_.size());
    if (!whole && countChanged) {
        const auto found = std::find_if(watch_.begin(), watch_.begin() + start,
                                        [&](std::uint8_t watch) { return watch & watchesCount; });
        start = static_cast<std::size_t>(found - watch_.begin());
    }
    std::optional<ClockCheck> clock;
    std::optional<std::size_t> lastStale;
    const bool checkClock = !whole && (clockMoved || clockPending_);
    // Above the first line a limited update left unread, every line read the clock at this
    // instant: an update at the same instant looks from there (moved with the edit's lines).
    std::size_t scanFrom = 0;
    if (checkClock && !clockMoved) {
        scanFrom = clockHeldAbove_;
        if (scanFrom >= first + removed)
            scanFrom = scanFrom - removed + added;
        else if (scanFrom > first)
            scanFrom = first;
    }
    clockPending_ = false;
    clockHeldAbove_ = 0;
    if (checkClock) {
        // The clock moves at every keystroke: most lines that read it (the day, the time to the
        // second) still read the same, and are neither read again nor walked to. Of those that
        // no longer do, a limited update reads the first ones, as many as it may and no further
        // down than walking to them costs about as much as reading that many lines; the others
        // wait for the next update.
        clock.emplace(*context_);
        std::size_t stale = 0;
        std::size_t firstStale = 0;
        for (std::size_t k = scanFrom; k < lines_.size(); ++k) {
            if (!(watch_[k] & watchesClock) || clock->holds(*lines_[k]->reads.clock()))
                continue;
            if (!lastStale)
                firstStale = k;
            else if (clockReads
                     && (stale >= *clockReads
                         || k - firstStale >= *clockReads * linesWalkedPerRead)) {
                clockPending_ = true;
                clockHeldAbove_ = k;
                break;
            }
            ++stale;
            start = std::min(start, k);
            lastStale = k;
        }
    }
    if (whole)
        checkpoints_.clear();
    const auto after
        = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), start,
                           [](std::size_t line, const SheetLineReader::Checkpoint &checkpoint) {
                               return line < checkpoint.line;
                           });
    const SheetLineReader::Checkpoint *from
        = after == checkpoints_.begin() ? nullptr : &*std::prev(after);
    const auto shift = static_cast<std::ptrdiff_t>(added) - static_cast<std::ptrdiff_t>(removed);
    // Without a stretch the walk may stop anywhere from its start.
    Walk walk(*this, added > 0 || removed > 0 ? first : start, added, std::move(removedLines),
              shift, countChanged, std::move(clock), lastStale);
    const std::size_t stop = walk.run(from);

    // The checkpoints above the walk stay, the walk's own follow, and below where the walk
    // stopped the old ones hold again, moved with their lines.
    std::vector<SheetLineReader::Checkpoint> checkpoints(
        std::make_move_iterator(checkpoints_.begin()), std::make_move_iterator(after));
    for (auto &checkpoint : walk.takeCheckpoints())
        checkpoints.push_back(std::move(checkpoint));
    for (auto old = after; old != checkpoints_.end(); ++old) {
        std::size_t line = old->line;
        if (line >= first + removed)
            line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line) + shift);
        else if (line > first)
            continue;
        if (line < stop)
            continue;
        old->line = line;
        if (old->blockStart >= first + removed)
            old->blockStart
                = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old->blockStart) + shift);
        else if (old->blockStart > first)
            continue;
        checkpoints.push_back(std::move(*old));
    }
    checkpoints_ = std::move(checkpoints);

    if (keeping == Keeping::none)
        text_.drop();
    // The lines read afresh hold none of the units of the lines before.
    if (whole)
        units_.pruneNow();
    else
        units_.prune();

    const auto outcomeAt
        = [this](std::size_t line) -> const LineOutcome & { return lines_[line]->outcome; };
    if (whole) {
        totals_.rebuild(lines_.size(), outcomeAt, *context_);
        change_.totals = true;
    } else {
        change_.totals = totals_.update(first, removed, added, change_.answers, lines_.size(),
                                        outcomeAt, *context_);
        change_.totalsAt = totals_.replaced();
    }
    return change_;
}

std::vector<LineOutcome> IncrementalEvaluator::sheetOutcomes() const
{
    std::vector<LineOutcome> outcomes;
    outcomes.reserve(lines_.size());
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        LineOutcome outcome = lines_[k]->outcome;
        const std::int64_t start = starts_[k];
        outcome.range = TextRange{outcome.range.location + start, outcome.range.length};
        outcome.highlights.moveBy(start);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace devev
