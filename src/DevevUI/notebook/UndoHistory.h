#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

namespace devev {

// The one undo history of the notebook: typing, the notebook's named commands and, later, the
// drawer's deletion all register here, so Undo walks them back in the order they happened. The
// editor's document keeps no history of its own, so colouring never becomes an undo step.
class UndoHistory
{
public:
    struct Action
    {
        QString name; // "Typing", "Insert Reference", …
        std::function<void()> undo;
        std::function<void()> redo;
        // Who registered the action when it is not the open sheet's own editing (the drawer's
        // deletion); such actions outlive a switch to another sheet.
        const void *target = nullptr;
    };

    // Records an action that has just been done; the redo side is dropped. Returns the action's
    // serial, by which its registrar may recognise it as the newest one later.
    std::uint64_t registerAction(Action action);

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // The name of the action Undo (Redo) would take back; empty when there is none.
    QString undoActionName() const;
    QString redoActionName() const;
    // The Edit menu's titles for those steps: "Undo Typing", "Redo Add Sum"; plain "Undo" and
    // "Redo" for a step without a name or when there is none.
    QString undoMenuTitle() const;
    QString redoMenuTitle() const;
    // Who registered the step Undo (Redo) would take back; nullptr for the open sheet's own
    // editing and when there is none.
    const void *undoTarget() const;
    const void *redoTarget() const;
    // The serial of the newest undoable action, 0 when there is none.
    std::uint64_t topSerial() const;

    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Forgets everything.
    void removeAllActions();
    // Forgets the open sheet's own steps (another sheet was opened); targeted actions stay.
    void removeSheetActions();
    // Forgets every action registered with the target.
    void removeActions(const void *target);
    bool hasActions(const void *target) const;

private:
    struct Entry
    {
        Action action;
        std::uint64_t serial;
    };

    std::vector<Entry> undoStack_;
    std::vector<Entry> redoStack_;
    std::uint64_t nextSerial_ = 1;
    bool undoing_ = false;
    bool redoing_ = false;
};

} // namespace devev
