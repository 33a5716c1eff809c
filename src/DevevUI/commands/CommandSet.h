#pragma once

#include "commands/CommandTable.h"

#include <functional>
#include <map>

#include <QAction>
#include <QObject>

namespace devev {

// One QAction for every row of the command table, created once with its title and shortcuts and
// shared by the menus, context menus, buttons and the self-check. The objects that answer a
// command attach a handler and, where the command is not always available, a validator; a command
// nobody answers yet stays disabled.
//
// Shortcuts are application-wide, so a command's keys work in every window of the application; a
// focused text field still gets first say over its own editing keys.
class CommandSet : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;
    // Decides whether the command is available now; it may also retitle the action.
    using Validator = std::function<bool(QAction &)>;

    explicit CommandSet(QObject *parent = nullptr);

    // The action of a command of the table; nullptr for an unknown name.
    QAction *action(QStringView id) const;

    // Attaches what the command does (replacing an earlier handler) and validates it.
    void setHandler(QStringView id, Handler handler);
    void setValidator(QStringView id, Validator validator);

    // Runs the command as a menu choice would: nothing happens while it is disabled.
    bool trigger(QStringView id);

    // Brings every action's enabled state (and title, where a validator sets it) up to date;
    // called before a menu shows and whenever the state behind a validator changes.
    void validate();
    void validate(QStringView id);

private:
    struct Entry
    {
        QAction *action = nullptr;
        Handler handler;
        Validator validator;
    };
    Entry *entry(QStringView id);

    std::map<QString, Entry, std::less<>> entries_;
};

} // namespace devev
