#pragma once

#include "commands/ResponderChain.h"

namespace devev {

class UndoHistory;

// Undo and Redo of the steps that belong to the main window rather than to the sheet's editing
// (the drawer's deletion, while its undo bar shows). They reach the notebook's history wherever
// the focus is in the window, ahead of a text field's own undo; every other step stays with the
// focus widget.
class WindowUndoResponder : public CommandResponder
{
public:
    explicit WindowUndoResponder(UndoHistory &history)
        : history_(history)
    { }

    std::optional<bool> validateCommand(QStringView id) const override;
    void performCommand(QStringView id) override;
    QString commandTitle(QStringView id) const override;

private:
    UndoHistory &history_;
};

} // namespace devev
