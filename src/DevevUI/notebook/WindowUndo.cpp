/*
 * Routes the undo and redo commands to the shared history, choosing by the next step's target
 * whether this responder, the editor or neither answers for it.
 */
#include "notebook/WindowUndo.h"

#include "notebook/UndoHistory.h"

namespace devev {

std::optional<bool> WindowUndoResponder::validateCommand(QStringView id) const
{
    // Only steps registered by someone other than the sheet's editing carry a target.
    if (id == u"undo" && history_.undoTarget() != nullptr)
        return history_.canUndo();
    if (id == u"redo" && history_.redoTarget() != nullptr)
        return history_.canRedo();
    if (editor_ && (id == u"undo" || id == u"redo"))
        return editor_->validateCommand(id);
    // Reached for other commands, and for the sheet's own steps when no editor was given.
    return std::nullopt;
}

void WindowUndoResponder::performCommand(QStringView id)
{
    if (id == u"undo")
        history_.undo();
    else if (id == u"redo")
        history_.redo();
}

QString WindowUndoResponder::commandTitle(QStringView id) const
{
    if (id == u"undo")
        return history_.undoMenuTitle();
    if (id == u"redo")
        return history_.redoMenuTitle();
    return {};
}

} // namespace devev
