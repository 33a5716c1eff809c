#include "app/CommandsInEveryWindow.h"

#include "commands/CommandSet.h"
#include "commands/CommandTable.h"
#include "commands/ResponderChain.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace devev {

namespace {

constexpr char carriesCommands[] = "devevCarriesCommands";

void giveCommands(QWidget &window, CommandSet &commands)
{
    if (window.property(carriesCommands).toBool())
        return;
    window.setProperty(carriesCommands, true);
    for (const CommandRow &row : commandTable()) {
        if (QAction *action = commands.action(row.id))
            window.addAction(action);
    }
}

bool isOrdinaryWindow(const QWidget &widget)
{
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

} // namespace

CommandsInEveryWindow::CommandsInEveryWindow(CommandSet &commands, QObject *parent,
                                             const ResponderChain *responders)
    : QObject(parent)
    , commands_(commands)
    , responders_(responders)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (isOrdinaryWindow(*widget))
            giveCommands(*widget, commands_);
    }
    qApp->installEventFilter(this);
}

bool CommandsInEveryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A key with a modifier may be a command's key: the commands are validated before the
    // shortcuts are looked up, so that the key finds each command as its menu item would show.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto modifiers = key->modifiers();
        // The event travels up from the focus widget through its parents: one press is
        // validated once (a made-up event without a time is validated at every step).
        const std::pair<quint64, int> press{key->timestamp(), key->key()};
        if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            && (press.first == 0 || press != lastValidatedPress_)) {
            lastValidatedPress_ = press;
            commands_.validate();
        }
        // Kept from the focus widget, the key goes to the shortcuts, which run the command.
        return goesAheadOfFocus(*key);
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (isOrdinaryWindow(*widget))
            giveCommands(*widget, commands_);
    }
    return false;
}

bool CommandsInEveryWindow::goesAheadOfFocus(const QKeyEvent &key) const
{
    if (responders_ == nullptr)
        return false;
    const QKeySequence pressed(key.keyCombination());
    for (const QString &id : ResponderChain::commandIds()) {
        const QAction *action = commands_.action(id);
        if (action == nullptr || !action->isEnabled() || !action->shortcuts().contains(pressed))
            continue;
        if (responders_->answersAheadOfFocus(id))
            return true;
    }
    return false;
}

} // namespace devev
