// The selection sum bar: when the selection covers two or more answered lines, a floating bar
// shows their sum, average and count, and "Add Sum" writes the sum below the selection. The
// statistics are the sheet's own summary rows ("Total", "Average") taken over the selected lines'
// answers as the last evaluation left them, so units, currencies and mixed values come out exactly
// as a "Total" row in the sheet would show them, and selecting costs no evaluation of the sheet.

#include "chrome/LimePillButton.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/LineEdits.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/SelectionSumBar.h"
#include "platform/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace devev {

void NotebookController::buildSelectionBar()
{
    selectionBar_ = new SelectionSumBar(shell_);
    selectionBar_->raise();
    connect(shell_, &NotebookShell::laidOut, this, [this] { placeSelectionBar(); });
    connect(selectionBar_->addButton(), &QAbstractButton::clicked, this,
            [this] { addSelectionSum(); });
}

void NotebookController::setUndoBarShowing(bool showing)
{
    undoBarShowing_ = showing;
    updateSelectionBar();
}

NotebookController::AnswerLines NotebookController::selectedAnswerLines() const
{
    AnswerLines result;
    // The editor holds one selection range.
    const auto span = lineedits::selectedLines(textView_->text(), textView_->selectedRange());
    if (!span)
        return result;
    result.last = span->last;
    const std::vector<LineOutcome> &outcomes = results_.outcomes();
    const auto count = static_cast<std::int64_t>(outcomes.size());
    for (std::int64_t line = span->first; line <= std::min(span->last, count - 1); ++line) {
        const LineOutcome &outcome = outcomes[static_cast<std::size_t>(line)];
        if (outcome.isValue() && !outcome.isSummary)
            result.lines.push_back(line);
    }
    return result;
}

void NotebookController::updateSelectionBar()
{
    if (!selectionBar_)
        return;
    const AnswerLines selected = selectedAnswerLines();
    if (undoBarShowing_ || selected.lines.size() < 2) {
        selectionBar_->hide();
        return;
    }
    const SheetResults::SelectionStats stats = results_.selectionStats(selected.lines);
    selectionBar_->show(stats.sum, stats.average, static_cast<int>(selected.lines.size()));
    placeSelectionBar();
}

void NotebookController::placeSelectionBar()
{
    if (!selectionBar_ || selectionBar_->isHidden())
        return;
    // Centred on the editor, 8 above its bottom, at most its width less 16.
    const QRect editor = textView_->geometry();
    const int width = std::max(0, std::min(selectionBar_->sizeHint().width(), editor.width() - 16));
    const int height = SelectionSumBar::barHeight;
    selectionBar_->setGeometry(editor.left() + (editor.width() - width) / 2,
                               editor.bottom() + 1 - 8 - height, width, height);
    selectionBar_->raise();
}

void NotebookController::addSelectionSum()
{
    const AnswerLines selected = selectedAnswerLines();
    const std::optional<QString> sum = selected.lines.size() >= 2 && selected.last
                                           ? results_.selectionStats(selected.lines).sum
                                           : std::nullopt;
    if (!sum) {
        beep();
        return;
    }
    const QString &text = textView_->text();
    const qsizetype at = lineedits::endOfLine(text, *selected.last);
    const QString inserted = QLatin1Char('\n') + *sum;
    if (!applyEdit({at, 0}, inserted, {at + inserted.size(), 0}, QStringLiteral("Add Sum"))) {
        beep();
        return;
    }
    textView_->setFocus();
    textView_->scrollRangeToVisible({at, inserted.size()});
    showCopyConfirmation(QStringLiteral("Added ") + *sum);
}

} // namespace devev
