#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QStringView>

class QWidget;

namespace devev {

class CommandSet;

// An object that answers some of the commands that have no fixed target (undo, copy, close, …).
class CommandResponder
{
public:
    virtual ~CommandResponder() = default;
    // Absent when the command is not one of this responder's, so that the chain asks the next
    // one; otherwise whether it can be done now.
    virtual std::optional<bool> validateCommand(QStringView id) const = 0;
    virtual void performCommand(QStringView id) = 0;
    // The menu title of the command as this responder would do it now ("Undo Typing"); empty
    // keeps the command's own title.
    virtual QString commandTitle(QStringView id) const
    {
        Q_UNUSED(id);
        return {};
    }
};

// The commands without a fixed target go to the first object that answers them, asked in this
// order: the responder that goes ahead of everything inside the focus widget's window (or the
// active window), the focus widget, its ancestors, the active window, then the application's
// delegate.
// An object answers through a responder registered for it, by being a CommandResponder itself,
// or, for Qt's text fields and editors and for windows, through the standard answers (the text
// editing commands, close, minimise and zoom).
class ResponderChain
{
public:
    // The ids of the commands that travel the chain.
    static const QStringList &commandIds();

    explicit ResponderChain(QObject *delegate = nullptr);

    // Lets `responder` answer for `object` (before the object's own answers), for as long as the
    // object lives.
    void setResponder(QObject *object, std::shared_ptr<CommandResponder> responder);
    // Lets `responder` answer for everything inside `window`, ahead of the focus widget: what it
    // answers reaches it wherever the focus is in the window, for as long as the window lives.
    void setWindowResponder(QWidget *window, std::shared_ptr<CommandResponder> responder);

    // Whether the command goes, now, to a window's responder ahead of the focus widget; a key of
    // such a command is not the focus widget's to keep.
    bool answersAheadOfFocus(QStringView id) const;

    // Whether someone in the chain can do the command now.
    bool validate(QStringView id) const;
    // Sends the command to the first object that answers it; false when nobody does.
    bool perform(QStringView id);
    // The command's menu title as the object that answers it names it now; the command's own
    // title when nobody renames it.
    QString title(QStringView id) const;

    // Gives each command of the chain to the command set: its handler sends it along the chain,
    // its validator asks the chain.
    void install(CommandSet &commands);

private:
    // The responder for one object of the chain and whether it can do the command; the first
    // object that answers wins.
    struct Answer
    {
        CommandResponder *responder = nullptr;
        std::unique_ptr<CommandResponder> standard; // kept while the answer is used
        bool available = false;
    };
    std::optional<Answer> answer(QStringView id) const;
    std::optional<Answer> answerOf(QObject *object, QStringView id) const;
    std::optional<Answer> answerAheadOfFocus(QStringView id) const;

    QPointer<QObject> delegate_;
    using Registered
        = std::map<QObject *, std::pair<QPointer<QObject>, std::shared_ptr<CommandResponder>>>;
    Registered registered_;
    Registered windows_;
};

} // namespace devev
