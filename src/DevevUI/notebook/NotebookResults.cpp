// Every change of the text evaluates the sheet again (the lines the edit reaches): the answers
// column, the syntax colours, the status line's total and the selection sum bar follow the new
// outcomes.

#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "storage/Preferences.h"

namespace devev {

void NotebookController::recalc()
{
    results_.evaluate(textView_->text());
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
    const QString &text = textView_->text();
    const NotebookTextView::TextRange selection = textView_->selectedRange();
    return SheetText::lineOfPosition(text, selection.end());
}

void NotebookController::refreshResults()
{
    // The selection's notice after an edit then finds its line already shown.
    lastCaretLine_ = caretLine();
    textView_->overlay().applyChange(results_.refreshAnswers(lastCaretLine_));
}

void NotebookController::applyHighlights()
{
    // An input method's composition keeps its own look until it is committed.
    if (textView_->hasMarkedText())
        return;
    // The outcomes' ranges count from the start of their line.
    std::vector<std::vector<NotebookTextView::Span>> spans(results_.lineCount());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const LineOutcome &outcome = results_.outcome(i);
        for (const Highlight &highlight : outcome.highlights) {
            if (highlight.range.location + highlight.range.length > outcome.range.length)
                continue;
            spans[i].push_back({static_cast<int>(highlight.range.location),
                                static_cast<int>(highlight.range.length), highlight.role});
        }
    }
    textView_->setLineColors(spans);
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
        const NotebookTextView::TextRange selection = textView_->selectedRange();
        textView_->setFontSize(size);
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
