#pragma once

#include <utility>

#include <QObject>

class QKeyEvent;

namespace devev {

class CommandSet;
class ResponderChain;

// A command's keys work in every window of the application, not only in the one that holds the
// menu bar: each ordinary window gives the commands a home when it is first shown (a shortcut is
// live only while a visible widget carries its action). Before a key with a modifier is matched
// against the shortcuts, every command is validated, so a key does what the menu item would; a
// command that a window answers ahead of its focus widget (the chain says which) takes its key
// from a text field that would otherwise keep it for its own editing.
class CommandsInEveryWindow : public QObject
{
    Q_OBJECT

public:
    // Watches the application's windows for as long as `parent` lives.
    CommandsInEveryWindow(CommandSet &commands, QObject *parent,
                          const ResponderChain *responders = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool goesAheadOfFocus(const QKeyEvent &key) const;

    CommandSet &commands_;
    const ResponderChain *responders_ = nullptr;
    std::pair<quint64, int> lastValidatedPress_{0, 0};
};

} // namespace devev
