#include "notebook/SheetResults.h"

#include "platform/EngineText.h"
#include "platform/SystemClock.h"
#include "rates/RatesService.h"
#include "storage/Preferences.h"

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <utility>

namespace devev {

using platform::currentInstant;
using platform::fromUtf8;
using platform::utf16View;

namespace {

// The process's locale and what the sheets take from it, built once and then only read.
struct ProcessLocale
{
    platform::Locale locale = platform::Locale::current();
    platform::Calendar calendar{platform::TimeZone::current(), locale};
    bool monthFirstDates = EvalContext::localeIsMonthFirst(locale);
};

const ProcessLocale &processLocale()
{
    static const ProcessLocale built;
    return built;
}

} // namespace

void SheetResults::prepareLocale()
{
    prepareDateFormats(processLocale().calendar);
}

const QString &SheetResults::mixedUnitsText()
{
    static const QString text = QStringLiteral("Mixed Units");
    return text;
}

SheetResults::SheetResults(std::shared_ptr<Preferences> prefs, std::shared_ptr<RatesService> rates)
    : now(currentInstant)
    , prefs_(std::move(prefs))
    , rates_(std::move(rates))
    , locale_(processLocale().locale)
    , calendar_(processLocale().calendar)
    , monthFirstDates_(processLocale().monthFirstDates)
{
    // A sheet opened whole is read on a thread of its own (evaluateAfresh). With an allocation
    // arena of its own, that thread leaves the records it made, and the holes between them, in a
    // second heap that the next open neither reuses nor returns: opening the 5 MB sheet a second
    // time then held some 36 MB more than the first. One arena for the process keeps the sheet's
    // memory in the heap that malloc_trim gives back.
    mallopt(M_ARENA_MAX, 1);
}

EvalContext SheetResults::context() const
{
    return context(false);
}

EvalContext SheetResults::context(bool holdInstant) const
{
    // One full reading a second: "current timestamp" keeps its fraction, every answer and total
    // is that of an evaluation of the whole sheet at one instant, and the lines that read the
    // instant itself are read again once a second, not at every keystroke.
    const Instant reading = now();
    const bool newSecond
        = !instant_
          || std::floor(instant_->secondsSince1970) != std::floor(reading.secondsSince1970);
    clockBehind_ = newSecond && instant_ && holdInstant;
    if (newSecond && !clockBehind_)
        instant_ = reading;
    return contextAt(*instant_);
}

EvalContext SheetResults::contextAt(Instant instant) const
{
    return EvalContext(calendar_, instant, rates_->table(), rates_->crypto(),
                       static_cast<double>(prefs_->emBasePixels()), monthFirstDates_);
}

ResultFormatter SheetResults::formatter() const
{
    return ResultFormatter(prefs_->maxDecimals(), prefs_->currencyDecimals(),
                           prefs_->cryptoDecimals(), prefs_->inchFractions(), locale_, calendar_,
                           dateFormatters_);
}

SheetResults::FormatSettings SheetResults::formatSettings() const
{
    return {prefs_->maxDecimals(), prefs_->currencyDecimals(), prefs_->cryptoDecimals(),
            prefs_->inchFractions()};
}

void SheetResults::forget()
{
    dropStarted();
    finishEvaluating();
    sheet_.forget();
}

void SheetResults::evaluate(const QString &text)
{
    dropStarted();
    const bool finished = finishEvaluating();
    const bool reformat = takeSettings();
    // The totals of an evaluation taken just now are news too.
    totalsChanged_ = finished;
    // The sheet keeps no copy of the text: it borrows this one, shared with the editor's, until
    // the next evaluation, and reads the text before it while that evaluation runs.
    const QString before = std::exchange(evaluatedText_, text);
    sheet_.updateBorrowing(utf16View(evaluatedText_), context());
    takeChange(reformat);
}

void SheetResults::evaluateEdit(const QString &text, qsizetype unchangedPrefix,
                                qsizetype unchangedSuffix)
{
    dropStarted();
    // An edit of a text still being read: the edit's span counts from that text.
    const bool finished = finishEvaluating();
    const bool reformat = takeSettings();
    // The totals of an evaluation taken just now are news too.
    totalsChanged_ = finished;
    // The text before is not read: the sheet is told where it changed.
    evaluatedText_ = QString();
    const bool longSheet = sheet_.lineCount() >= clockLagsFromLines;
    const bool catchUp = std::exchange(catchUpClock_, false);
    // A catch-up under way goes on at its own instant (which keys made meanwhile kept too); it
    // ends once every line reads the clock at that instant, without another reading to chase.
    const EvalContext current = catchUp && sheet_.clockPending() && instant_
                                    ? contextAt(*instant_)
                                    : context(longSheet && !catchUp);
    sheet_.updateEdited(
        utf16View(text), static_cast<std::size_t>(std::max<qsizetype>(unchangedPrefix, 0)),
        static_cast<std::size_t>(std::max<qsizetype>(unchangedSuffix, 0)), current,
        longSheet ? std::optional<std::size_t>(clockReadsPerEvaluation) : std::nullopt);
    takeChange(reformat);
}

void SheetResults::evaluateAfresh(const QString &text, const std::function<void()> &meanwhile)
{
    finishEvaluating();
    const bool reformat = takeSettings();
    // The sheet before borrows its text until it is replaced.
    const QString before = std::exchange(evaluatedText_, text);
    const EvalContext current = context();
    if (started_ && started_->evaluation->evaluates(utf16View(text), current)) {
        meanwhile();
        sheet_ = started_->evaluation->take();
        started_.reset();
        // Read while the window was being made: the lines whose clock readings no longer hold are
        // read again, as after a keystroke.
        const auto length = static_cast<std::size_t>(evaluatedText_.size());
        sheet_.updateEdited(utf16View(evaluatedText_), length, length, current);
    } else {
        dropStarted();
        // The sheet is read on a thread of its own, whose allocations need not come from the
        // heap that the memory of the sheets read before went back to: that memory goes back to
        // the system first, so that opening a large sheet after another holds one sheet's memory,
        // not two.
        malloc_trim(0);
        // The thread reads the text itself: `meanwhile` only reads it too (the editor builds its
        // document from it), and the sheet then keeps borrowing it, shared with the editor's.
        BackgroundEvaluation background(utf16View(evaluatedText_), current);
        meanwhile();
        sheet_ = background.take();
        // The sheet lets go of the text it read: the editor edits it in place from here on, and
        // tells each evaluation where it changed.
        sheet_.dropText();
    }
    evaluatedText_ = QString();
    // The fresh sheet replaces every line: the answers column hears of all of them.
    pending_ = Pending();
    takeChange(reformat, true);
}

void SheetResults::startEvaluating(const QString &text, const std::function<void()> &meanwhile,
                                   std::function<void()> ended)
{
    dropStarted();
    finishEvaluating();
    const bool reformat = takeSettings();
    evaluatedText_ = QString();
    // The sheet before goes first: its memory goes back to the system before the new sheet is
    // read (as in evaluateAfresh), and nothing shows its answers beside the new text meanwhile.
    sheet_ = IncrementalEvaluator();
    malloc_trim(0);
    auto running = std::make_unique<Running>();
    // Shared with the editor's text, not copied: the editor has it let go (letGoOfText) before
    // it changes its own.
    running->text = text;
    running->reformat = reformat;
    running->evaluation = std::make_unique<BackgroundEvaluation>(utf16View(running->text),
                                                                 context(), std::move(ended));
    running_ = std::move(running);
    meanwhile();
    // Until the outcome is taken, the answers column and the totals show none.
    pending_ = Pending();
    takeChange(reformat, true);
}

void SheetResults::startEvaluatingEdit(const QString &text, qsizetype unchangedPrefix,
                                       qsizetype unchangedSuffix, std::function<void()> ended)
{
    dropStarted();
    finishEvaluating();
    const bool reformat = takeSettings();
    evaluatedText_ = QString();
    const bool holdInstant = sheet_.lineCount() >= clockLagsFromLines && !catchUpClock_;
    catchUpClock_ = false;
    const EvalContext current = context(holdInstant);
    auto running = std::make_unique<Running>();
    // Shared with the editor's text, not copied: the editor has it let go (letGoOfText) before
    // it changes its own.
    running->text = text;
    running->reformat = reformat;
    running->evaluation = std::make_unique<BackgroundEvaluation>(
        std::exchange(sheet_, IncrementalEvaluator()), utf16View(running->text),
        static_cast<std::size_t>(std::max<qsizetype>(unchangedPrefix, 0)),
        static_cast<std::size_t>(std::max<qsizetype>(unchangedSuffix, 0)), current,
        std::move(ended));
    running_ = std::move(running);
    pending_ = Pending();
    takeChange(reformat, true);
}

void SheetResults::letGoOfText()
{
    if (!running_)
        return;
    running_->evaluation->letGoOfText();
    running_->text = QString();
}

bool SheetResults::finishEvaluating()
{
    if (!running_)
        return false;
    const std::unique_ptr<Running> running = std::move(running_);
    sheet_ = running->evaluation->take();
    // The editor edits its own text from here on, and tells each evaluation where it changed.
    sheet_.dropText();
    pending_ = Pending();
    takeChange(running->reformat, true);
    return true;
}

void SheetResults::startAfresh(const QString &text)
{
    dropStarted();
    auto started = std::make_unique<Started>();
    started->text = text;
    started->evaluation
        = std::make_unique<BackgroundEvaluation>(utf16View(started->text), context());
    started_ = std::move(started);
}

void SheetResults::finishStarted()
{
    if (started_)
        started_->evaluation->wait();
}

void SheetResults::dropStarted()
{
    started_.reset();
}

bool SheetResults::takeSettings()
{
    totalsChanged_ = false;
    const FormatSettings settings = formatSettings();
    const bool reformat = settings_ != settings;
    settings_ = settings;
    emBase_ = prefs_->emBasePixels();
    return reformat;
}

void SheetResults::takeChange(bool reformat, bool everything)
{
    const IncrementalEvaluator::Change &change = sheet_.lastChange();
    const bool whole = everything || change.whole;
    const bool sameLines = change.removed == change.inserted;
    if (reformat || !format_) {
        format_.emplace(formatter());
        formatted_.clear();
    } else if (whole) {
        formatted_.clear();
    } else {
        forgetFormatted(change);
    }
    if (reformat || whole || (change.totals && !change.totalsAt))
        formatTotals(*format_);
    else if (change.totals)
        formatTotals(*format_, *change.totalsAt);
    displayed_.reset();

    // The answers column follows at the next refresh; a second evaluation before it hands it
    // everything.
    if (reformat || whole || pending_.everything || pending_.removed != pending_.inserted
        || !pending_.lines.empty()) {
        pending_ = Pending();
        return;
    }
    pending_.first = sameLines ? 0 : static_cast<std::int64_t>(change.first);
    pending_.removed = sameLines ? 0 : static_cast<std::int64_t>(change.removed);
    pending_.inserted = sameLines ? 0 : static_cast<std::int64_t>(change.inserted);
    pending_.lines.assign(change.answers.begin(), change.answers.end());
}

void SheetResults::forgetFormatted(const IncrementalEvaluator::Change &change)
{
    if (change.whole) {
        formatted_.clear();
        return;
    }
    // The changed answers count their lines as the sheet has them now, after the move.
    const auto forgetChanged = [&] {
        for (const std::size_t line : change.answers)
            formatted_.erase(static_cast<std::int64_t>(line));
    };
    if (change.removed == change.inserted) {
        forgetChanged();
        return;
    }
    const auto first = static_cast<std::int64_t>(change.first);
    const auto end = first + static_cast<std::int64_t>(change.removed);
    const auto moved = static_cast<std::int64_t>(change.inserted) - (end - first);
    std::unordered_map<std::int64_t, std::optional<ShownAnswer>> kept;
    kept.reserve(formatted_.size());
    for (auto &[line, answer] : formatted_) {
        if (line < first)
            kept.emplace(line, std::move(answer));
        else if (line >= end)
            kept.emplace(line + moved, std::move(answer));
    }
    formatted_ = std::move(kept);
    forgetChanged();
}

bool SheetResults::answerSettingsChanged() const
{
    return settings_ && (settings_ != formatSettings() || emBase_ != prefs_->emBasePixels());
}

std::optional<ShownAnswer> SheetResults::answer(std::size_t line) const
{
    if (line >= sheet_.lineCount() || !format_)
        return std::nullopt;
    const auto key = static_cast<std::int64_t>(line);
    if (const auto found = formatted_.find(key); found != formatted_.end())
        return found->second;
    std::optional<ShownAnswer> answer = answerOf(line, *format_);
    if (formatted_.size() >= maxFormatted)
        formatted_.clear();
    formatted_.emplace(key, answer);
    return answer;
}

std::optional<ShownAnswer> SheetResults::shownAnswer(std::int64_t line) const
{
    if (line < 0 || !showsAt(line, shownCaretLine_))
        return std::nullopt;
    return answer(static_cast<std::size_t>(line));
}

std::optional<ShownAnswer> SheetResults::answerOf(std::size_t line,
                                                  const ResultFormatter &format) const
{
    const LineOutcome &outcome = sheet_.outcome(line);
    if (outcome.kind == LineOutcome::Kind::value && outcome.value)
        return ShownAnswer{fromUtf8(format.format(*outcome.value)), false};
    if (outcome.kind == LineOutcome::Kind::error)
        return ShownAnswer{outcome.message ? fromUtf8(*outcome.message) : QStringLiteral("Error"),
                           true};
    return std::nullopt;
}

bool SheetResults::showsAt(std::int64_t line, std::int64_t caretLine) const
{
    if (line >= static_cast<std::int64_t>(sheet_.lineCount()))
        return false;
    const LineOutcome &outcome = sheet_.outcome(static_cast<std::size_t>(line));
    if (outcome.kind == LineOutcome::Kind::value)
        return outcome.value.has_value();
    // A line still being typed shows no error until the caret leaves it.
    return outcome.kind == LineOutcome::Kind::error && !(line == caretLine && outcome.incomplete);
}

void SheetResults::formatTotals(const ResultFormatter &format)
{
    totalByUnit_.clear();
    for (const Quantity &total : sheet_.grandTotals())
        totalByUnit_.append(fromUtf8(format.format(total)));
    nameTotal();
    totalsChanged_ = true;
}

void SheetResults::formatTotals(const ResultFormatter &format,
                                const std::vector<std::size_t> &changed)
{
    // A long sheet can have many totals (amounts in currencies without a rate each stand
    // apart): only those that changed are written again.
    const std::vector<Quantity> &totals = sheet_.grandTotals();
    for (const std::size_t total : changed) {
        QString text = fromUtf8(format.format(totals[total]));
        if (totalByUnit_[static_cast<qsizetype>(total)] != text) {
            totalByUnit_[static_cast<qsizetype>(total)] = std::move(text);
            totalsChanged_ = true;
        }
    }
    nameTotal();
}

void SheetResults::nameTotal()
{
    if (totalByUnit_.isEmpty())
        totalText_.clear();
    else if (totalByUnit_.size() == 1)
        totalText_ = QStringLiteral("Total ") + totalByUnit_.front();
    else
        totalText_ = mixedUnitsText();
}

ShownAnswersChange SheetResults::refreshAnswers(std::int64_t caretLine)
{
    const auto count = static_cast<std::int64_t>(sheet_.lineCount());
    ShownAnswersChange change;
    if (pending_.everything) {
        change.removed = shownLineCount_;
        change.inserted = count;
        change.whole = true;
    } else {
        change.first = pending_.first;
        change.removed = pending_.removed;
        change.inserted = pending_.inserted;
        std::vector<std::int64_t> lines = std::move(pending_.lines);
        lines.reserve(lines.size() + 3);
        // The caret's lines before and after: an unfinished line's error shows again when the
        // caret leaves it.
        if (shownCaretLine_ >= change.first + change.removed)
            lines.push_back(shownCaretLine_ + change.inserted - change.removed);
        lines.push_back(shownCaretLine_);
        lines.push_back(caretLine);
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](std::int64_t line) { return line < 0 || line >= count; }),
                    lines.end());
        change.lines = std::move(lines);
    }
    pending_ = Pending();
    pending_.everything = false;
    shownLineCount_ = count;
    if (shownCaretLine_ != caretLine)
        displayed_.reset();
    shownCaretLine_ = caretLine;
    return change;
}

QString SheetResults::displayedText(const ShownAnswer &answer)
{
    return answer.isError ? QStringLiteral("\u26A0 ") + answer.text : answer.text;
}

const std::map<std::int64_t, QString> &SheetResults::displayed() const
{
    if (!displayed_) {
        std::map<std::int64_t, QString> shown;
        const auto count = static_cast<std::int64_t>(sheet_.lineCount());
        for (std::int64_t line = 0; line < count && format_; ++line) {
            if (!showsAt(line, shownCaretLine_))
                continue;
            // Formatted here without being kept: a copy of every answer would crowd out the
            // answers on screen.
            const auto kept = formatted_.find(line);
            const std::optional<ShownAnswer> answer
                = kept != formatted_.end() ? kept->second
                                           : answerOf(static_cast<std::size_t>(line), *format_);
            if (answer)
                shown.emplace_hint(shown.end(), line, displayedText(*answer));
        }
        displayed_ = std::move(shown);
    }
    return *displayed_;
}

SheetResults::SelectionStats
SheetResults::selectionStats(const std::vector<std::int64_t> &lines) const
{
    std::vector<std::size_t> block;
    block.reserve(lines.size());
    for (const std::int64_t line : lines) {
        if (line >= 0 && line < static_cast<std::int64_t>(sheet_.lineCount()))
            block.push_back(static_cast<std::size_t>(line));
    }
    SelectionStats stats;
    if (block.empty())
        return stats;
    // At the instant of the answers summed (the sum of a selection is no evaluation).
    const DocumentEvaluator evaluator(contextAt(instant_.value_or(now())));
    const auto outcomeAt
        = [this](std::size_t line) -> const LineOutcome & { return sheet_.outcome(line); };
    const auto sum = evaluator.summarize(block, outcomeAt, SummaryKind::sum);
    if (!sum)
        return stats;
    const ResultFormatter format = formatter();
    stats.sum = fromUtf8(format.format(Value(*sum)));
    if (const auto average = evaluator.summarize(block, outcomeAt, SummaryKind::mean))
        stats.average = fromUtf8(format.format(Value(*average)));
    return stats;
}

} // namespace devev
