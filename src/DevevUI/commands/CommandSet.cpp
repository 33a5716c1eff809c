/*
 * Builds one action for each row of the command table and keeps it with its handler and validator,
 * keyed by the command's id. Triggering an action, by whatever route, looks up the entry at that
 * moment, so a handler attached later is the one that runs.
 */
#include "commands/CommandSet.h"

#include "commands/KeyEquivalent.h"

namespace devev {

CommandSet::CommandSet(QObject *parent)
    : QObject(parent)
{
    for (const CommandRow &row : commandTable()) {
        auto *action = new QAction(row.title, this);
        action->setObjectName(row.id);
        QList<QKeySequence> shortcuts;
        for (const QString &key : row.keys) {
            shortcuts.append(keys::sequence(key));
        }
        action->setShortcuts(shortcuts);
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->setEnabled(false);
        const QString id = row.id;
        connect(action, &QAction::triggered, this, [this, id] {
            Entry *found = entry(id);
            if (found != nullptr && found->handler) {
                // The handler may replace itself; run a copy.
                Handler handler = found->handler;
                handler();
            }
        });
        // Ids must be unique in the table: emplace keeps the first entry and ignores a later one
        // with the same id.
        entries_.emplace(row.id, Entry{action, {}, {}});
    }
}

CommandSet::Entry *CommandSet::entry(QStringView id)
{
    // The map's transparent comparison lets a view be looked up without building a QString.
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

QAction *CommandSet::action(QStringView id) const
{
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.action;
}

void CommandSet::setHandler(QStringView id, Handler handler)
{
    if (Entry *found = entry(id)) {
        found->handler = std::move(handler);
        validate(id);
    }
}

void CommandSet::setValidator(QStringView id, Validator validator)
{
    if (Entry *found = entry(id)) {
        found->validator = std::move(validator);
        validate(id);
    }
}

bool CommandSet::trigger(QStringView id)
{
    // Validated first, so the answer rests on the present state and not on the last refresh.
    validate(id);
    QAction *found = action(id);
    if (found == nullptr || !found->isEnabled()) {
        return false;
    }
    found->trigger();
    return true;
}

void CommandSet::validate()
{
    for (auto &[id, e] : entries_) {
        validate(id);
    }
}

void CommandSet::validate(QStringView id)
{
    Entry *found = entry(id);
    if (found == nullptr) {
        return;
    }
    // Without a handler the validator is not called and the command is disabled. With a handler
    // but no validator it is enabled.
    const bool available
        = found->handler && (!found->validator || found->validator(*found->action));
    found->action->setEnabled(available);
}

} // namespace devev
