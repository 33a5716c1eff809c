#pragma once

#include "Engine.h"
#include "notebook/ShownAnswer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QStringList>

namespace devev {

class Preferences;
class RatesService;

// The open sheet's answers as the last evaluation left them, without any view: the outcome of
// every line, the texts the answers column shows, the sheet's totals, and what every evaluation
// and formatting needs (the clock, the locale, its calendar and date formatters, the settings
// that change answers). The sheet is kept between evaluations: an edit reads again only the lines
// it reaches, and the answers column hears only of their lines.
//
// An answer is formatted when it is asked for (the answers column draws its line, a copy, the
// selection's sum), with the formatter of the last evaluation, and kept only while few are: a long
// sheet shows a screenful of its hundreds of thousands of answers, and formatting them all would
// hold a text for each.
class SheetResults
{
public:
    using Clock = std::function<Instant()>;

    using Answer = ShownAnswer;

    struct SelectionStats
    {
        std::optional<QString> sum;
        std::optional<QString> average;
    };

    static const QString &mixedUnitsText();
    // Builds the process's locale, its calendar in the system's zone and its order of numeric
    // dates, which every SheetResults shares, once: it asks ICU for data it loads on first use,
    // a few milliseconds that a launch spends on a thread of its own while the application object
    // is made. A SheetResults made before it finishes waits for it. Then loads ICU's data for
    // the locale's dates, for the first answers shown.
    static void prepareLocale();

    SheetResults(std::shared_ptr<Preferences> prefs, std::shared_ptr<RatesService> rates);

    // The clock the sheet's instant is read from; the current time unless replaced. The sheet
    // keeps one full reading (fraction and all) while the clock stays in its second, and every
    // evaluation in that second is at that instant: a kept line that read the clock is read again
    // once a new reading leaves what its reading covered (the instant itself, as "current
    // timestamp" reads it; the second of "now"; the day of "today").
    Clock now;

    // The context of an evaluation now, at the sheet's instant.
    EvalContext context() const;
    // A sheet of this many lines takes a new reading of the clock in `evaluateEdit` only once
    // asked to (`catchUpClock`, when typing pauses): reading again every line that shows the time
    // costs a sheet that long more than a keystroke may take. Its answers stay those of one
    // instant, which lags behind the clock meanwhile.
    static constexpr std::size_t clockLagsFromLines = 50000;
    // Whether the last evaluation kept the sheet's instant though the clock's second had changed.
    bool clockBehind() const { return clockBehind_; }
    // The next `evaluateEdit` reads the clock anew, however long the sheet, and starts reading
    // again the lines that show the time; while a catch-up started so is under way, it goes on
    // at the instant that catch-up took instead.
    void catchUpClock() { catchUpClock_ = true; }
    // An `evaluateEdit` of a sheet that long reads again at most this many of its lines that show
    // the time (some tens of milliseconds' work), the first ones: the others keep their answers
    // until the evaluations after it read them, this many at a time.
    static constexpr std::size_t clockReadsPerEvaluation = 1000;
    // Whether some of the sheet's lines still show the time at an instant before the sheet's,
    // left for the next `evaluateEdit` to read. Its answers, colours and totals are meanwhile
    // those of an evaluation in which those lines read the clock when they last did.
    bool clockCatchingUp() const { return sheet_.clockPending(); }
    // The instant the sheet was last evaluated at; none before its first evaluation.
    std::optional<Instant> instant() const { return instant_; }
    ResultFormatter formatter() const;

    // Evaluates the text again, with its totals, keeping what the edit since the last evaluation
    // did not reach. After `forget` (another sheet, text set whole) every line is read afresh.
    void evaluate(const QString &text);
    // The same, told the span of the text that holds every change since the last evaluation
    // (outside it, the first `unchangedPrefix` and the last `unchangedSuffix` units are as they
    // were): the text is neither compared with the one before nor held after the call, so that its
    // owner can go on changing it in place. An `evaluate` after it reads the whole text afresh.
    void evaluateEdit(const QString &text, qsizetype unchangedPrefix, qsizetype unchangedSuffix);
    void forget();
    // Evaluates a whole new text as `forget` and `evaluate` do, reading it on a thread of its own
    // while `meanwhile` runs on this one (the editor takes the same text). That thread reads the
    // text, which nobody changes meanwhile, and its own copy of the context into an evaluator of
    // its own: nothing else `meanwhile` can reach.
    void evaluateAfresh(const QString &text, const std::function<void()> &meanwhile);
    // Evaluates a whole new text as `evaluateAfresh` does, but returns once `meanwhile` has run,
    // without waiting for the evaluation: until its outcome is taken (`finishEvaluating`, which
    // every other evaluation and `forget` call first), the sheet has no lines, answers or totals.
    // `ended` is called on the evaluation's thread once it has ended, to tell this one. Meanwhile
    // nothing may change what evaluations share (the rates service's currency units).
    void startEvaluating(const QString &text, const std::function<void()> &meanwhile,
                         std::function<void()> ended);
    // An edit whose new text spans this many lines is evaluated on a thread of its own
    // (`startEvaluatingEdit`): reading that many lines costs more than a keystroke may take.
    static constexpr std::size_t linesOfAnEditReadBeside = 20000;
    // Evaluates an edit as `evaluateEdit` does, on a thread of its own, and returns at once: until
    // its outcome is taken, the sheet shows no answers, colours or totals, as after
    // `startEvaluating`. The evaluation reads the text as it is now (the caller's own may change
    // meanwhile: it then holds a copy).
    void startEvaluatingEdit(const QString &text, qsizetype unchangedPrefix,
                             qsizetype unchangedSuffix, std::function<void()> ended);
    // Before the caller changes in place a text that an evaluation `startEvaluating` or
    // `startEvaluatingEdit` began still reads (it reads the caller's own, shared rather than
    // copied): waits for that evaluation to end and lets go of the text, so that the change need
    // not copy the text whole (a long sheet's: some 20 MB, held beside the evaluation's until its
    // outcome is taken). The outcome still waits to be taken, by `finishEvaluating` or the next
    // evaluation, as before. Nothing happens when no evaluation waits to be taken.
    void letGoOfText();
    // Whether an evaluation `startEvaluating` began waits to be taken.
    bool isEvaluating() const { return running_ != nullptr; }
    // Whether that evaluation has ended, so that taking it does not wait.
    bool evaluationEnded() const { return running_ && running_->evaluation->hasEnded(); }
    // Takes the outcome of that evaluation, waiting for it to end; false when none waits.
    bool finishEvaluating();
    // Starts that evaluation of a whole new text before the text is set, on a thread of its own,
    // in the context as it is now: the next `evaluateAfresh` takes its outcome when its text and
    // its context (but for the clock) are still the same, and reads the text afresh when not; a
    // taken outcome reads again the lines whose clock readings no longer hold.
    // Any other evaluation, and `forget`, first waits for it and lets it go. Until it is taken,
    // nothing may change what evaluations share (the rates service installs currency units as it
    // takes rates): `finishStarted` waits for it first.
    void startAfresh(const QString &text);
    // Whether an evaluation `startAfresh` began waits to be taken.
    bool hasStarted() const { return started_ != nullptr; }
    // Waits until the evaluation `startAfresh` began has ended, keeping its outcome.
    void finishStarted();
    // What the last evaluation changed: the lines replaced, and those whose answers or colours
    // changed (Change::whole: every line may have).
    const IncrementalEvaluator::Change &lastChange() const { return sheet_.lastChange(); }
    // Whether a setting that changes answers changed since the last evaluation; a change of any
    // other setting (a width, the drawer's state) needs no evaluation, nor any change before the
    // first evaluation, which takes the settings as they are then.
    bool answerSettingsChanged() const;

    // What the answers column must change since it was last told, with the caret on `caretLine`
    // (an unfinished line's error waits while the caret is on it).
    ShownAnswersChange refreshAnswers(std::int64_t caretLine);
    // The line's answer as the answers column shows it, with the caret where the last refresh had
    // it; none for a line that shows none.
    std::optional<ShownAnswer> shownAnswer(std::int64_t line) const;

    // The sum and average of the given lines' answers, as the sheet's own summary rows would show
    // them.
    SelectionStats selectionStats(const std::vector<std::int64_t> &lines) const;

    std::size_t lineCount() const { return sheet_.lineCount(); }
    // A line's outcome; its ranges count from the start of the line.
    const LineOutcome &outcome(std::size_t line) const { return sheet_.outcome(line); }
    // A line's answer as shown when the caret is elsewhere.
    std::optional<ShownAnswer> answer(std::size_t line) const;
    // The shown answer of each line that has one: the formatted answer, or "⚠ " and the error.
    const std::map<std::int64_t, QString> &displayed() const;
    // An answer as displayed() holds it.
    static QString displayedText(const ShownAnswer &answer);
    // "Total …" for one unit, "Mixed Units" for several, empty for none.
    const QString &totalText() const { return totalText_; }
    const QStringList &totalByUnit() const { return totalByUnit_; }
    // Whether the last evaluation changed the text of a total.
    bool totalsChanged() const { return totalsChanged_; }

private:
    // The formatter settings: a change formats every answer again.
    using FormatSettings = std::array<std::int64_t, 4>;
    FormatSettings formatSettings() const;
    // Takes the settings of an evaluation; true when they format answers otherwise than before.
    bool takeSettings();
    // Formats what the last evaluation changed and notes what the answers column must change.
    // With `everything`, the sheet was replaced: every line and total may have changed.
    void takeChange(bool reformat, bool everything = false);
    EvalContext contextAt(Instant instant) const;
    // `context`, keeping the sheet's instant when `holdInstant` and it has one.
    EvalContext context(bool holdInstant) const;

    std::optional<ShownAnswer> answerOf(std::size_t line, const ResultFormatter &format) const;
    // Whether the line shows its answer with the caret on `caretLine`.
    bool showsAt(std::int64_t line, std::int64_t caretLine) const;
    // Forgets the formatted answers the change reaches, moving those below it.
    void forgetFormatted(const IncrementalEvaluator::Change &change);
    void formatTotals(const ResultFormatter &format);
    void formatTotals(const ResultFormatter &format, const std::vector<std::size_t> &changed);
    void nameTotal();

    // The evaluation started before its text was set, with the text it reads.
    struct Started
    {
        QString text;
        std::unique_ptr<BackgroundEvaluation> evaluation;
    };
    // Lets go of the started evaluation, once it has ended.
    void dropStarted();

    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<RatesService> rates_;
    platform::Locale locale_;
    platform::Calendar calendar_; // the current calendar, in the notebook's locale
    // The date formatters every refresh's ResultFormatter shares: making them is the slow part.
    std::shared_ptr<DateFormatterCache> dateFormatters_ = std::make_shared<DateFormatterCache>();
    bool monthFirstDates_ = true;
    // The settings of the answers as they were last formatted and evaluated.
    std::optional<FormatSettings> settings_;
    std::int64_t emBase_ = 16;

    // The text of the last evaluation, which the sheet reads when the next one comes; none after
    // an evaluation told its change.
    QString evaluatedText_;
    IncrementalEvaluator sheet_;
    // The formatter of the last evaluation's settings, which formats every answer until the next.
    std::optional<ResultFormatter> format_;
    // The answers formatted since they last changed, by line; a few screenfuls at most.
    static constexpr std::size_t maxFormatted = 4096;
    mutable std::unordered_map<std::int64_t, std::optional<ShownAnswer>> formatted_;

    // What the answers column has not been told yet: the lines replaced since, and the lines
    // whose answers changed; everything, when it was never told or the formatting changed.
    struct Pending
    {
        bool everything = true;
        std::int64_t first = 0;
        std::int64_t removed = 0;
        std::int64_t inserted = 0;
        std::vector<std::int64_t> lines;
    };
    Pending pending_;
    std::int64_t shownLineCount_ = 0;
    std::int64_t shownCaretLine_ = -1;
    mutable std::optional<std::map<std::int64_t, QString>> displayed_;
    // The sheet's instant: a reading of `now`, taken again when the clock's second changes.
    mutable std::optional<Instant> instant_;
    mutable bool clockBehind_ = false;
    bool catchUpClock_ = false;

    QString totalText_;
    QStringList totalByUnit_;
    bool totalsChanged_ = true;

    // The evaluation of a whole text whose outcome is not taken yet, with the text it reads:
    // shared with the editor's, until the evaluation lets go of it before the editor changes its
    // own (the editor would otherwise copy its text whole).
    struct Running
    {
        QString text;
        bool reformat = false;
        std::unique_ptr<BackgroundEvaluation> evaluation;
    };

    // Last: they read the context's copies only, and end before anything above goes.
    std::unique_ptr<Started> started_;
    std::unique_ptr<Running> running_;
};

} // namespace devev
