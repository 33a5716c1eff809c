#include "notebook/UndoHistory.h"

#include <utility>

namespace devev {

std::uint64_t UndoHistory::registerAction(Action action)
{
    const std::uint64_t serial = nextSerial_++;
    undoStack_.push_back({std::move(action), serial});
    redoStack_.clear();
    return serial;
}

QString UndoHistory::undoActionName() const
{
    return undoStack_.empty() ? QString() : undoStack_.back().action.name;
}

QString UndoHistory::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().action.name;
}

std::uint64_t UndoHistory::topSerial() const
{
    return undoStack_.empty() ? 0 : undoStack_.back().serial;
}

void UndoHistory::undo()
{
    if (undoStack_.empty() || undoing_ || redoing_)
        return;
    Entry entry = std::move(undoStack_.back());
    undoStack_.pop_back();
    undoing_ = true;
    if (entry.action.undo)
        entry.action.undo();
    undoing_ = false;
    redoStack_.push_back(std::move(entry));
}

void UndoHistory::redo()
{
    if (redoStack_.empty() || undoing_ || redoing_)
        return;
    Entry entry = std::move(redoStack_.back());
    redoStack_.pop_back();
    redoing_ = true;
    if (entry.action.redo)
        entry.action.redo();
    redoing_ = false;
    undoStack_.push_back(std::move(entry));
}

void UndoHistory::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
}

} // namespace devev
