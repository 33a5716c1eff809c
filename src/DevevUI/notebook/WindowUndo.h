#pragma once

#include "commands/ResponderChain.h"

namespace devev {

class UndoHistory;

// Undo and Redo in the main window over the notebook's one history.
//
// Registered ahead of the focus widget, it answers only the steps that belong to the window
// rather than to the sheet's editing (the drawer's deletion, while its undo bar shows): they reach
// the history wherever the focus is in the window, ahead of a text field's own undo; every other
// step stays with the focus widget.
//
// Registered as the window's own answer, with the editor, it answers every step: the chain reaches
// the window when neither the focus widget nor its ancestors keep an undo of their own (the
// drawer's list after a deletion was undone from it), and the next Undo there takes back the
// typing as the editor would (nothing while the sheet is read-only).
class WindowUndoResponder : public CommandResponder
{
public:
    explicit WindowUndoResponder(UndoHistory &history)
        : history_(history)
    { }
    WindowUndoResponder(UndoHistory &history, CommandResponder &editor)
        : history_(history)
        , editor_(&editor)
    { }

    std::optional<bool> validateCommand(QStringView id) const override;
    void performCommand(QStringView id) override;
    QString commandTitle(QStringView id) const override;

private:
    UndoHistory &history_;
    // Answers the sheet's own steps; absent ahead of the focus widget.
    CommandResponder *editor_ = nullptr;
};

} // namespace devev
