// The selection sum bar: when the selection covers two or more answered lines, a floating bar
// shows their sum, average and count, and "Add Sum" writes the sum below the selection. The
// statistics are the sheet's own summary rows ("Total", "Average") taken over the selected lines'
// answers as the last evaluation left them, so units, currencies and mixed values come out exactly
// as a "Total" row in the sheet would show them, and selecting costs no evaluation of the sheet.

#include "notebook/SelectionSum.h"

#include "chrome/LimePillButton.h"
#include "notebook/AnswerCommands.h"
#include "notebook/LineEdits.h"
#include "notebook/NotebookShell.h"
#include "notebook/SelectionSumBar.h"
#include "notebook/SheetResults.h"

#include <algorithm>
#include <cmath>

namespace devev {

SelectionSum::SelectionSum(NotebookShell &shell, const SheetResults &results,
                           AnswerCommands &commands)
    : editor_(*shell.textView())
    , results_(results)
    , commands_(commands)
{
    bar_ = new SelectionSumBar(&shell);
    bar_->raise();
    connect(&shell, &NotebookShell::laidOut, this, [this] { place(); });
    connect(bar_->addButton(), &QAbstractButton::clicked, this, [this] { addSum(); });
}

SelectionSumBar *SelectionSum::bar() const
{
    return bar_;
}

void SelectionSum::setUndoBarShowing(bool showing)
{
    undoBarShowing_ = showing;
    update();
}

SelectionSum::AnswerLines SelectionSum::selectedAnswerLines() const
{
    AnswerLines result;
    // The editor holds one selection range.
    const auto span = lineedits::selectedLines(editor_.text(), editor_.selectedRange());
    if (!span)
        return result;
    result.last = span->last;
    const auto count = static_cast<std::int64_t>(results_.lineCount());
    for (std::int64_t line = span->first; line <= std::min(span->last, count - 1); ++line) {
        const LineOutcome &outcome = results_.outcome(static_cast<std::size_t>(line));
        if (outcome.isValue() && !outcome.isSummary)
            result.lines.push_back(line);
    }
    return result;
}

void SelectionSum::update()
{
    if (!bar_)
        return;
    const AnswerLines selected = selectedAnswerLines();
    if (undoBarShowing_ || selected.lines.size() < 2) {
        bar_->hide();
        return;
    }
    const SheetResults::SelectionStats stats = results_.selectionStats(selected.lines);
    bar_->show(stats.sum, stats.average, static_cast<int>(selected.lines.size()));
    place();
}

void SelectionSum::place()
{
    if (!bar_ || bar_->isHidden())
        return;
    // Centred on the editor, 8 above its bottom, at most its width less 16.
    const QRect editor = editor_.geometry();
    const int width = std::max(0, std::min(bar_->sizeHint().width(), editor.width() - 16));
    const int height = SelectionSumBar::barHeight;
    bar_->setGeometry(editor.left() + (editor.width() - width) / 2,
                      editor.bottom() + 1 - 8 - height, width, height);
    bar_->raise();
}

void SelectionSum::addSum()
{
    const AnswerLines selected = selectedAnswerLines();
    const std::optional<QString> sum = selected.lines.size() >= 2 && selected.last
                                           ? results_.selectionStats(selected.lines).sum
                                           : std::nullopt;
    if (!sum) {
        commands_.beep();
        return;
    }
    const QString &text = editor_.text();
    const qsizetype at = lineedits::endOfLine(text, *selected.last);
    const QString inserted = QLatin1Char('\n') + *sum;
    if (!commands_.applyEdit({at, 0}, inserted, {at + inserted.size(), 0},
                             QStringLiteral("Add Sum"))) {
        commands_.beep();
        return;
    }
    editor_.setFocus();
    editor_.scrollRangeToVisible({at, inserted.size()});
    commands_.confirm(QStringLiteral("Added ") + *sum);
}

} // namespace devev
