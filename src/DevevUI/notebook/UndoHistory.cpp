/*
 * Keeps done and undone actions on two stacks with the newest at the back. Registering pushes onto
 * the undo stack and empties the redo stack; undo() and redo() run an entry's callback and then
 * move the entry to the other stack, serial included. The two flags make a call to either from
 * inside a callback do nothing. An action's target lets its steps be found or removed without
 * disturbing the order of the rest.
 */
#include "notebook/UndoHistory.h"

#include <algorithm>
#include <utility>

namespace devev {

std::uint64_t UndoHistory::registerAction(Action action)
{
    // Serials start at 1 and are not reused, even after removeAllActions(), which leaves
    // topSerial() free to return 0 for an empty stack.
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

namespace {

QString menuTitle(const char *command, const QString &name)
{
    const QString title = QString::fromLatin1(command);
    return name.isEmpty() ? title : title + QLatin1Char(' ') + name;
}

} // namespace

QString UndoHistory::undoMenuTitle() const
{
    return menuTitle("Undo", undoActionName());
}

QString UndoHistory::redoMenuTitle() const
{
    return menuTitle("Redo", redoActionName());
}

const void *UndoHistory::undoTarget() const
{
    return undoStack_.empty() ? nullptr : undoStack_.back().action.target;
}

const void *UndoHistory::redoTarget() const
{
    return redoStack_.empty() ? nullptr : redoStack_.back().action.target;
}

std::uint64_t UndoHistory::topSerial() const
{
    return undoStack_.empty() ? 0 : undoStack_.back().serial;
}

void UndoHistory::undo()
{
    if (undoStack_.empty() || undoing_ || redoing_)
        return;
    // The entry leaves the stack before its callback runs, so a callback that changes the stacks
    // cannot destroy the function being executed.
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
    // Pushed directly, since registerAction() would give a new serial and drop the remaining redo
    // steps: redoing serial 5 makes topSerial() 5 again.
    undoStack_.push_back(std::move(entry));
}

void UndoHistory::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
}

} // namespace devev

namespace devev {

namespace {

template<class Entries, class Predicate>
void eraseWhere(Entries &entries, Predicate predicate)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), predicate), entries.end());
}

} // namespace

void UndoHistory::removeSheetActions()
{
    const auto sheetOwn = [](const Entry &entry) { return entry.action.target == nullptr; };
    eraseWhere(undoStack_, sheetOwn);
    eraseWhere(redoStack_, sheetOwn);
}

void UndoHistory::removeActions(const void *target)
{
    // A null target matches the sheet's own actions, just as removeSheetActions() does.
    const auto registeredBy
        = [target](const Entry &entry) { return entry.action.target == target; };
    eraseWhere(undoStack_, registeredBy);
    eraseWhere(redoStack_, registeredBy);
}

bool UndoHistory::hasActions(const void *target) const
{
    const auto registeredBy
        = [target](const Entry &entry) { return entry.action.target == target; };
    // An undone action still counts, as long as it can be redone.
    return std::any_of(undoStack_.begin(), undoStack_.end(), registeredBy)
           || std::any_of(redoStack_.begin(), redoStack_.end(), registeredBy);
}

} // namespace devev
