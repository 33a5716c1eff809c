// Every change of the text evaluates the sheet again (the lines the edit reaches): the answers
// column, the syntax colours, the status line's total and the selection sum bar follow the new
// outcomes.

#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "storage/Preferences.h"

#include <algorithm>
#include <chrono>

namespace devev {

namespace {

// How long typing pauses before a long sheet's clock catches up.
constexpr std::chrono::milliseconds clockCatchUpPause{500};
// How long a catch-up under way waits between its shares: until the next turn of the event loop.
constexpr std::chrono::milliseconds clockCatchUpTurn{1};

} // namespace

void NotebookController::recalc()
{
    // Another program's change still going in is evaluated once it is whole, which ends with
    // this evaluation.
    if (adoption_) {
        finishOutsideChange();
        return;
    }
    const SheetMirror::Unchanged unchanged = textView_->takeUnchanged();
    const QString &text = textView_->text();
    // An edit of many lines (a long paste, another program's change) is read beside the event
    // loop: the window shows the new text at once, and its answers when the reading ends.
    const qsizetype editEnd = std::max(unchanged.prefix, text.size() - unchanged.suffix);
    if (static_cast<std::size_t>(
            QStringView(text).mid(unchanged.prefix, editEnd - unchanged.prefix).count(u'\n'))
        >= SheetResults::linesOfAnEditReadBeside) {
        results_.startEvaluatingEdit(text, unchanged.prefix, unchanged.suffix,
                                     evaluationEndedNotice());
    } else {
        results_.evaluateEdit(text, unchanged.prefix, unchanged.suffix);
    }
    // A long sheet's lines that show the time are read again once typing pauses, not at a key,
    // a share at each turn of the event loop: keys typed meanwhile wait for one share at most.
    if (results_.clockCatchingUp())
        clockCatchUp_->start(clockCatchUpTurn);
    else if (results_.clockBehind())
        clockCatchUp_->start(clockCatchUpPause);
    showEvaluation();
}

void NotebookController::showEvaluation()
{
    applyHighlights();
    refreshResults();
    if (results_.totalsChanged()) {
        statusLine().showTotal(results_.totalText(), results_.totalByUnit());
        totals_->refresh();
    }
    selectionSum_->update();
}

std::int64_t NotebookController::caretLine() const
{
    return textView_->lineOfPosition(textView_->selectedRange().end());
}

void NotebookController::refreshResults()
{
    // The selection's notice after an edit then finds its line already shown.
    lastCaretLine_ = caretLine();
    textView_->overlay().applyChange(results_.refreshAnswers(lastCaretLine_));
}

void NotebookController::applyHighlights()
{
    // An input method's composition keeps its own look until it is committed; the colours missed
    // meanwhile come with the first colouring after it.
    if (textView_->hasMarkedText()) {
        coloringMissed_ = true;
        return;
    }
    // A sheet still being read has no colours yet: all of them come once it is.
    if (results_.isEvaluating()) {
        coloringMissed_ = true;
        return;
    }
    // The outcomes' ranges count from the start of their line. The editor asks for a line's
    // colours when it lays the line out: it reads them where the evaluation keeps them.
    const auto spansOf = [self = QPointer<NotebookController>(this)](
                             std::int64_t line, std::vector<NotebookTextView::Span> &spans) {
        if (!self)
            return;
        const std::optional<std::int64_t> evaluated = self->evaluatedLine(line);
        if (!evaluated || *evaluated < 0
            || *evaluated >= static_cast<std::int64_t>(self->results_.lineCount()))
            return;
        const LineOutcome &outcome = self->results_.outcome(static_cast<std::size_t>(*evaluated));
        for (const Highlight &highlight : outcome.highlights) {
            if (highlight.range.location + highlight.range.length > outcome.range.length)
                continue;
            spans.push_back({static_cast<int>(highlight.range.location),
                             static_cast<int>(highlight.range.length), highlight.role});
        }
    };
    const auto &change = results_.lastChange();
    if (change.whole || coloringMissed_ || !textView_->colorsComplete())
        textView_->colorAllLines(spansOf);
    else
        textView_->colorLines(change.highlights, spansOf);
    coloringMissed_ = false;
    textView_->setCurrentCharFormat(QTextCharFormat());
}

void NotebookController::updateRatesLabel()
{
    statusLine().showRates(*rates_);
}

void NotebookController::applyPreferences()
{
    const double size = prefs_->fontSize();
    if (size != textView_->lineGeometry().fontSize()) {
        // The selection is the same after the change; setting it again would scroll to the caret.
        const NotebookTextView::TextRange selection = textView_->selectedRange();
        textView_->setFontSize(size);
        if (textView_->selectedRange() != selection)
            textView_->setSelectedRange(selection);
    }
    const std::optional<double> fraction = prefs_->resultsFraction();
    if (!textView_->overlay().isDraggingDivider()
        && textView_->lineGeometry().resultsFraction() != fraction)
        textView_->setResultsFraction(fraction);
    // Layout settings (the drawer's width while its edge is dragged, the answers column) change no
    // answer; evaluating a long sheet for each of them would make those drags stutter.
    if (results_.answerSettingsChanged())
        recalc();
}

void NotebookController::textViewDidChangeSelection()
{
    selectionSum_->update();
    const std::int64_t caret = caretLine();
    if (caret == lastCaretLine_)
        return;
    lastCaretLine_ = caret;
    refreshResults();
}

} // namespace devev
