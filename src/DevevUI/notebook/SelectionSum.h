#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

namespace devev {

class AnswerCommands;
class NotebookShell;
class NotebookTextView;
class SelectionSumBar;
class SheetResults;

// The bar that floats at the editor's foot while two or more answered lines are selected, with
// their sum, average and count, and "Add Sum" below the selection.
class SelectionSum : public QObject
{
    Q_OBJECT

public:
    struct AnswerLines
    {
        std::vector<std::int64_t> lines;  // selected lines with an answer, ascending
        std::optional<std::int64_t> last; // the last selected line, whatever it holds
    };

    // Puts the bar over the shell's editor; it edits through the notebook's answer commands.
    SelectionSum(NotebookShell &shell, const SheetResults &results, AnswerCommands &commands);

    SelectionSumBar *bar() const;
    // Shows, fills or hides the bar for the current selection and answers.
    void update();
    AnswerLines selectedAnswerLines() const;
    void addSum();
    // The drawer's undo bar stands where the sum bar does: the sum bar keeps away while it shows.
    void setUndoBarShowing(bool showing);

private:
    void place();

    NotebookTextView &editor_;
    const SheetResults &results_;
    AnswerCommands &commands_;
    QPointer<SelectionSumBar> bar_;
    bool undoBarShowing_ = false;
};

} // namespace devev
