/*
 * Routes the commands without a fixed target to whichever object answers them at the moment of
 * asking. answer() is the core: it tries a window's responder ahead of the focus, then walks a
 * list of candidates, and answerOf() asks each through its registered responder, its own interface
 * or a standard one made on the spot. validate(), title() and perform() each run that search
 * afresh, so they follow the focus without a cached result. A responder that returns false has
 * claimed the command and ends the search; only nullopt passes it on. install() ties the search to
 * the command set.
 */
#include "commands/ResponderChain.h"

#include "commands/CommandSet.h"
#include "commands/CommandTable.h"

#include <vector>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace devev {

namespace {

bool is(QStringView id, const char *name)
{
    return id == QLatin1String(name);
}

bool clipboardHasText()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

// The editing commands of a one-line text field.
class LineEditResponder : public CommandResponder
{
public:
    explicit LineEditResponder(QLineEdit &edit)
        : edit_(edit)
    { }

    // Editing commands get a definite true or false even when they can't be done now. Undo in a
    // field with nothing to undo is therefore reported as unavailable and does not slip through to
    // an object further along the chain.
    std::optional<bool> validateCommand(QStringView id) const override
    {
        const bool writable = !edit_.isReadOnly();
        // A password field never gives its text away.
        const bool readable = edit_.echoMode() == QLineEdit::Normal;
        if (is(id, "undo"))
            return writable && edit_.isUndoAvailable();
        if (is(id, "redo"))
            return writable && edit_.isRedoAvailable();
        // Cut needs both conditions, since it changes the field and puts its text on the
        // clipboard. Paste needs only a writable field, so it still works where the text is
        // hidden.
        if (is(id, "cut"))
            return writable && readable && edit_.hasSelectedText();
        if (is(id, "copy"))
            return readable && edit_.hasSelectedText();
        if (is(id, "paste"))
            return writable && clipboardHasText();
        if (is(id, "selectAll"))
            return !edit_.text().isEmpty();
        return std::nullopt;
    }

    // Carries out the command without checking again; perform() asks validateCommand() first. An
    // id that is not listed does nothing.
    void performCommand(QStringView id) override
    {
        if (is(id, "undo"))
            edit_.undo();
        else if (is(id, "redo"))
            edit_.redo();
        else if (is(id, "cut"))
            edit_.cut();
        else if (is(id, "copy"))
            edit_.copy();
        else if (is(id, "paste"))
            edit_.paste();
        else if (is(id, "selectAll"))
            edit_.selectAll();
    }

private:
    // Not owned. The responder is made for one question and lives no longer than the Answer
    // holding it, so the field has to survive only that long.
    QLineEdit &edit_;
};

// The editing commands of a text editor (QTextEdit or QPlainTextEdit).
template<class Editor>
class TextEditorResponder : public CommandResponder
{
public:
    explicit TextEditorResponder(Editor &editor)
        : editor_(editor)
    { }

    // A template because QTextEdit and QPlainTextEdit offer these calls under the same names but
    // share no base class that declares them. Copy asks only for a selection, so it stays
    // available in a read-only editor.
    std::optional<bool> validateCommand(QStringView id) const override
    {
        const bool writable = !editor_.isReadOnly();
        const bool selection = editor_.textCursor().hasSelection();
        if (is(id, "undo"))
            return writable && editor_.document()->isUndoAvailable();
        if (is(id, "redo"))
            return writable && editor_.document()->isRedoAvailable();
        if (is(id, "cut"))
            return writable && selection;
        if (is(id, "copy"))
            return selection;
        if (is(id, "paste"))
            return writable && editor_.canPaste();
        if (is(id, "selectAll"))
            return !editor_.document()->isEmpty();
        return std::nullopt;
    }

    void performCommand(QStringView id) override
    {
        if (is(id, "undo"))
            editor_.undo();
        else if (is(id, "redo"))
            editor_.redo();
        else if (is(id, "cut"))
            editor_.cut();
        else if (is(id, "copy"))
            editor_.copy();
        else if (is(id, "paste"))
            editor_.paste();
        else if (is(id, "selectAll"))
            editor_.selectAll();
    }

private:
    Editor &editor_;
};

// Close, minimise and zoom of a window.
class WindowResponder : public CommandResponder
{
public:
    explicit WindowResponder(QWidget &window)
        : window_(window)
    { }

    // Claims the three window commands even for a hidden window, answering false, so they are not
    // handed on to another object.
    std::optional<bool> validateCommand(QStringView id) const override
    {
        if (is(id, "performClose") || is(id, "performMiniaturize") || is(id, "performZoom"))
            return window_.isVisible();
        return std::nullopt;
    }

    void performCommand(QStringView id) override
    {
        if (is(id, "performClose"))
            window_.close();
        else if (is(id, "performMiniaturize"))
            window_.showMinimized();
        else if (is(id, "performZoom"))
            window_.isMaximized() ? window_.showNormal() : window_.showMaximized();
    }

private:
    QWidget &window_;
};

// The text field a widget edits through: itself, or the field inside a spin box or an editable
// combo box (which hold the focus for it).
QLineEdit *textFieldOf(QWidget *widget)
{
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line;
    // A combo box that isn't editable has no text field, so the editing commands pass it by and go
    // on to its ancestors.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    // QAbstractSpinBox keeps its lineEdit() accessor protected, so the field is looked up among
    // the direct children instead.
    if (qobject_cast<QAbstractSpinBox *>(widget) != nullptr)
        return widget->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Returns a responder only if it claims the command, which lets answerOf() read the validation
// result without testing for nullopt. Editing is tried before the window commands, so a text
// editor that is itself a window can answer both kinds.
std::unique_ptr<CommandResponder> standardResponder(QObject *object, QStringView id)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget == nullptr)
        return nullptr;
    std::unique_ptr<CommandResponder> editing;
    if (auto *line = textFieldOf(widget))
        editing = std::make_unique<LineEditResponder>(*line);
    else if (auto *text = qobject_cast<QTextEdit *>(widget))
        editing = std::make_unique<TextEditorResponder<QTextEdit>>(*text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        editing = std::make_unique<TextEditorResponder<QPlainTextEdit>>(*plain);
    // This tests whether there is an answer, not whether the answer is true: a claimed but
    // unavailable command still returns the editing responder.
    if (editing && editing->validateCommand(id))
        return editing;
    if (widget->isWindow()) {
        auto window = std::make_unique<WindowResponder>(*widget);
        if (window->validateCommand(id))
            return window;
    }
    return nullptr;
}

} // namespace

// These ids must match the strings the standard responders compare with. install() registers
// exactly this list, so a command missing here gets no handler from the chain.
const QStringList &ResponderChain::commandIds()
{
    static const QStringList ids{
        QStringLiteral("undo"),         QStringLiteral("redo"),
        QStringLiteral("cut"),          QStringLiteral("copy"),
        QStringLiteral("paste"),        QStringLiteral("selectAll"),
        QStringLiteral("performClose"), QStringLiteral("performMiniaturize"),
        QStringLiteral("performZoom"),
    };
    return ids;
}

ResponderChain::ResponderChain(QObject *delegate)
    : delegate_(delegate)
{ }

namespace {

template<class Registered>
void registerFor(Registered &registered, QObject *object,
                 std::shared_ptr<CommandResponder> responder)
{
    // Entries of destroyed objects are swept on each registration, so the maps don't keep their
    // responders forever. Registering an object again replaces its earlier responder. The
    // responder must not be null, because the lookups call it unchecked.
    for (auto it = registered.begin(); it != registered.end();) {
        it = it->second.first.isNull() ? registered.erase(it) : std::next(it);
    }
    registered[object] = {QPointer<QObject>(object), std::move(responder)};
}

} // namespace

void ResponderChain::setResponder(QObject *object, std::shared_ptr<CommandResponder> responder)
{
    registerFor(registered_, object, std::move(responder));
}

void ResponderChain::setWindowResponder(QWidget *window,
                                        std::shared_ptr<CommandResponder> responder)
{
    registerFor(windows_, window, std::move(responder));
}

// Asks one object in order of precedence: registered responder, the object itself, standard
// answers. A registered responder that returns nullopt does not block the other two, so it can
// override a single command and leave the rest alone.
std::optional<ResponderChain::Answer> ResponderChain::answerOf(QObject *object,
                                                               QStringView id) const
{
    const auto found = registered_.find(object);
    // The map is keyed by address, and a new object can be created where a destroyed one was. The
    // QPointer is null in that case, which keeps the old responder from answering for the
    // newcomer.
    if (found != registered_.end() && !found->second.first.isNull()) {
        if (const auto available = found->second.second->validateCommand(id))
            return Answer{found->second.second.get(), nullptr, *available};
    }
    // CommandResponder is not a QObject, so the cast goes across the class hierarchy with
    // dynamic_cast.
    if (auto *own = dynamic_cast<CommandResponder *>(object)) {
        if (const auto available = own->validateCommand(id))
            return Answer{own, nullptr, *available};
    }
    if (auto standard = standardResponder(object, id)) {
        const bool available = *standard->validateCommand(id);
        // The address is taken before ownership moves into the Answer; moving the unique_ptr
        // leaves the responder itself in place, so the pointer stays valid as long as the Answer
        // does.
        CommandResponder *responder = standard.get();
        return Answer{responder, std::move(standard), available};
    }
    return std::nullopt;
}

std::optional<ResponderChain::Answer> ResponderChain::answerAheadOfFocus(QStringView id) const
{
    QWidget *focus = QApplication::focusWidget();
    // A focus widget that answers for itself (the editor over the same history, the game that
    // takes every key) keeps its commands; only the standard answers of text fields give way.
    if (focus != nullptr) {
        const auto found = registered_.find(focus);
        if (found != registered_.end() && !found->second.first.isNull()
            && found->second.second->validateCommand(id))
            return std::nullopt;
        if (auto *own = dynamic_cast<CommandResponder *>(focus); own && own->validateCommand(id))
            return std::nullopt;
    }
    // With no focus widget the active window stands in. Both can be null, which the next check
    // covers before the entry is used.
    QWidget *window = focus != nullptr ? focus->window() : QApplication::activeWindow();
    const auto found = windows_.find(window);
    if (window == nullptr || found == windows_.end() || found->second.first.isNull())
        return std::nullopt;
    const auto available = found->second.second->validateCommand(id);
    if (!available)
        return std::nullopt;
    return Answer{found->second.second.get(), nullptr, *available};
}

// parentWidget() crosses window borders: from a dialog the walk continues into the window that
// owns it, so a command the dialog does not answer can still be answered there.
std::optional<ResponderChain::Answer> ResponderChain::answer(QStringView id) const
{
    if (auto ahead = answerAheadOfFocus(id))
        return ahead;
    std::vector<QObject *> chain;
    for (QWidget *widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget())
        chain.push_back(widget);
    if (QWidget *active = QApplication::activeWindow())
        chain.push_back(active);
    if (delegate_)
        chain.push_back(delegate_.data());

    std::vector<QObject *> asked;
    for (QObject *object : chain) {
        // The active window is often an ancestor of the focus widget as well. For a field in
        // window W the chain is field, W, W, delegate, and the second W is skipped because it has
        // already declined.
        if (std::find(asked.begin(), asked.end(), object) != asked.end())
            continue;
        asked.push_back(object);
        if (auto found = answerOf(object, id))
            return found;
    }
    return std::nullopt;
}

bool ResponderChain::validate(QStringView id) const
{
    // False covers two cases: nobody claims the command, or the one who claims it can't do it now.
    const auto found = answer(id);
    return found && found->available;
}

bool ResponderChain::answersAheadOfFocus(QStringView id) const
{
    const auto found = answerAheadOfFocus(id);
    return found && found->available;
}

QString ResponderChain::title(QStringView id) const
{
    // The title is asked for even when the command is unavailable, so a disabled menu entry still
    // carries the name its responder gives it.
    if (const auto found = answer(id)) {
        QString named = found->responder->commandTitle(id);
        if (!named.isEmpty())
            return named;
    }
    const CommandRow *row = commandRow(id);
    return row != nullptr ? row->title : QString();
}

bool ResponderChain::perform(QStringView id)
{
    // The search is repeated here because the focus may have moved since the menu was validated.
    // found must stay alive through performCommand(), as it may own the responder being called.
    auto found = answer(id);
    if (!found || !found->available)
        return false;
    found->responder->performCommand(id);
    return true;
}

// The lambdas keep a plain pointer to this chain, so it must outlive their use by the command set.
// Each validator refreshes the action's title as well as returning its availability.
void ResponderChain::install(CommandSet &commands)
{
    for (const QString &name : commandIds()) {
        commands.setHandler(name, [this, name] { perform(name); });
        commands.setValidator(name, [this, name](QAction &action) {
            action.setText(title(name));
            return validate(name);
        });
    }
}

} // namespace devev
