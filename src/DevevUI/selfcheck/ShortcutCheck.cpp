/*
 * Runs a list of steps one after another on the event loop: runNext waits for the keyboard focus,
 * performs the step's act and schedules verdict, which reports and moves to the next index. No
 * wait blocks; each goes through `after`, and the callbacks carry indexes into `steps`, so the
 * list must not change once the run has begun. Losing the focus for good ends the process with
 * status 3, and a closing quit that does nothing ends it with status 1. The remaining methods are
 * what the steps share to type, click and read windows.
 */
#include "selfcheck/ShortcutCheck.h"

#include "app/AppDelegate.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/NotebookTextView.h"
#include "platform/Pasteboard.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

namespace devev {

ShortcutCheck::ShortcutCheck(AppDelegate &delegate, QObject *parent)
    : QObject(parent)
    , app(delegate)
{
    installDefaultSeams();
}

ShortcutCheck::~ShortcutCheck() = default;

void ShortcutCheck::installDefaultSeams()
{
    after = [this](double seconds, std::function<void()> callback) {
        // The added half rounds to the nearest millisecond, as the cast alone cuts: 0.0006 s gives
        // 1 ms, not 0. With `this` as the timer's context, a callback still pending when the check
        // is destroyed does not run.
        QTimer::singleShot(static_cast<int>(seconds * 1000 + 0.5), this, std::move(callback));
    };
    // Active: Qt's application state, with a window that has the keyboard (a closed panel can
    // leave the state active with no window in front). A window that only gave up being the key
    // window leaves the application active.
    isActive = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive
               && QGuiApplication::focusWindow() != nullptr;
    };
    activate = [this] {
        // Activating an application unhides it first.
        app.unhideAllApplications();
        // The key window comes forward, not necessarily the main one, so a step on the About
        // window keeps its window in front.
        if (QWidget *window = keyWindow())
            synthetic::bringToFront(*window);
    };
    // The desktop does not tell which other application holds the keyboard.
    frontmostName = [] { return QStringLiteral("another app"); };
    // Ends at once, as the run's verdict asks: no quit handling, so no closing pass line.
    endProcess = [](int status) {
        // _Exit need not flush stdio's buffers, so a debug line still held in stdout could be lost
        // without this.
        std::fflush(stdout);
        std::_Exit(status);
    };
    postQuit = [this] {
        synthetic::postKey(keyWindow(), {QStringLiteral("q"), synthetic::command, 12});
    };
}

void ShortcutCheck::start()
{
    buildSteps();
    runNext(0);
}

void ShortcutCheck::buildSteps()
{
    // The short run leaves here before any clipboard or window report is made, so those members
    // stay null in it.
    if (aboutOnly) {
        addAboutSteps();
        return;
    }
    resultClipboard_ = std::make_shared<platform::MemoryPasteboard>();
    editorClipboard_ = std::make_shared<platform::MemoryPasteboard>();
    // Copy, cut and paste in the editor keep off the desktop's clipboard for the whole run.
    installEditorClipboard();
    // The report holds only what arrives after this point, so it has to be in place before the
    // steps that change the window's state.
    if (QWidget *window = app.window())
        mainWindowReport_ = std::make_unique<ReportedWindowState>(window->windowHandle());
    addNotebookSteps();
    addStressStep();
    addWindowSteps();
    addAboutSteps();
    addClosingSteps();
}

std::function<std::optional<QString>()>
ShortcutCheck::forced(const QString &name, std::function<std::optional<QString>()> verify)
{
    // An empty name means nothing is forced; without that test a step with an empty name would
    // match it.
    if (forcedFailure.isEmpty() || name != forcedFailure)
        return verify;
    return [verify = std::move(verify)]() -> std::optional<QString> {
        // The real check still runs and its answer is dropped, because a verify can clean up as
        // well: the custom GIF step deletes its file there.
        verify();
        return QStringLiteral("forced failure");
    };
}

void ShortcutCheck::runNext(std::size_t index)
{
    if (index >= steps.size()) {
        endRun();
        return;
    }
    // The focus is asked for before each step, since the step before may have closed the window
    // that had it. A step without an act only waits and then looks.
    ensureFocus(0, [this, index] {
        const Step &step = steps[index];
        if (step.act)
            step.act();
        after(step.wait, [this, index] { verdict(index); });
    });
}

// `retries` counts the waits already spent on settling, and verify runs once, after the last of
// them. A verify with side effects therefore acts once per step.
void ShortcutCheck::verdict(std::size_t index, int retries)
{
    const Step &step = steps[index];
    if (step.settling && retries < settleRetries && step.settling()) {
        after(settleRetrySeconds, [this, index, retries] { verdict(index, retries + 1); });
        return;
    }
    const auto verify = forced(step.name, step.verify);
    const std::optional<QString> message = verify ? verify() : std::nullopt;
    // A skip is no failure, so it is reported even when the focus has gone; only a real failure
    // raises the question of who holds the keyboard.
    const bool failed = message && !message->startsWith(QLatin1String("SKIP"));
    // A check that fails while another application holds the keyboard says nothing about the
    // step: the run ends instead.
    if (failed && !isActive()) {
        focusUnavailable(QStringLiteral("lost focus during '") + step.name + QLatin1Char('\''));
        // The return matters when `endProcess` is replaced by something that comes back: the step
        // is then neither reported nor counted, and the run goes no further.
        return;
    }
    report(step.name, message);
    runNext(index + 1);
}

// Polls until the application is active, then calls `then` once. If it is active already, `then`
// runs inside this call, before ensureFocus returns.
void ShortcutCheck::ensureFocus(int attempt, std::function<void()> then)
{
    if (isActive()) {
        then();
        return;
    }
    if (attempt >= focusAttempts) {
        focusUnavailable(QStringLiteral("couldn't bring DEVEV to the front"));
        return;
    }
    // Attempts 0, 10 and 20 ask for activation and those between only look, so the window system
    // has about a second to answer each request. Attempt 30 gives up, about 3 s after the first.
    if (attempt % activateEvery == 0)
        activate();
    after(focusRetrySeconds, [this, attempt, then = std::move(then)]() mutable {
        ensureFocus(attempt + 1, std::move(then));
    });
}

void ShortcutCheck::focusUnavailable(const QString &reason)
{
    QString name = frontmostName ? frontmostName() : QString();
    if (name.isEmpty())
        name = QStringLiteral("another app");
    app.writeLine(
        QStringLiteral("FOCUS_UNAVAILABLE %1 kept keyboard focus (%2)").arg(name, reason).toUtf8());
    endProcess(3);
}

// Prints one line for each step. Only the last branch raises `failures`, so a run with skipped
// steps can still end in SHORTCUTS_OK.
void ShortcutCheck::report(const QString &name, const std::optional<QString> &message)
{
    if (!message) {
        app.writeLine((QStringLiteral("PASS ") + name).toUtf8());
        return;
    }
    if (message->startsWith(QLatin1String("SKIP"))) {
        app.writeLine((QStringLiteral("SKIP ") + name + QStringLiteral(": ") + *message).toUtf8());
        return;
    }
    ++failures;
    app.writeLine((QStringLiteral("FAIL ") + name + QStringLiteral(": ") + *message).toUtf8());
}

void ShortcutCheck::endRun()
{
    clearEditorClipboard();
    // The summary is written before the quit is tried, so it does not cover the quit. Two failed
    // steps give "SHORTCUTS_FAILED 2"; a quit that does nothing adds its own FAIL line after that.
    app.writeLine(failures == 0 ? QByteArray("SHORTCUTS_OK")
                                : "SHORTCUTS_FAILED " + QByteArray::number(failures));
    app.writeLine(QStringLiteral("⌘Q Quit …").toUtf8());
    mainWindowToFront();
    // The Ctrl+Q goes in once the window has the keyboard: a window system can take a moment to
    // hand it over after the last step closed a window.
    ensureFocus(0, [this] {
        postQuit();
        // A quit that works ends the process before this timer fires. Reaching the callback after
        // 2 s is therefore itself the failure.
        after(quitGuardSeconds, [this] {
            app.writeLine("FAIL ⌘Q did not quit");
            endProcess(1);
        });
    });
}

// --- Shared routines ----------------------------------------------------------------------------

NotebookTextView *ShortcutCheck::editor() const
{
    return app.notebook() ? app.notebook()->textView() : nullptr;
}

void ShortcutCheck::mainWindowToFront()
{
    if (QWidget *window = app.window())
        synthetic::bringToFront(*window);
}

void ShortcutCheck::focusEditor()
{
    if (NotebookTextView *view = editor())
        view->setFocus(Qt::OtherFocusReason);
}

void ShortcutCheck::setText(const QString &text)
{
    NotebookController *notebook = app.notebook();
    if (!notebook)
        return;
    notebook->textView()->setText(text);
    notebook->textView()->layoutContainer();
    notebook->recalc();
}

void ShortcutCheck::caretAt(qsizetype location)
{
    if (NotebookTextView *view = editor())
        view->setSelectedRange({location, 0});
}

void ShortcutCheck::caretAtEnd()
{
    if (NotebookTextView *view = editor())
        view->setSelectedRange({view->text().size(), 0});
}

QWidget *ShortcutCheck::keyWindow() const
{
    // A window that has just closed can stay Qt's active window until another one takes over.
    QWidget *window = QApplication::activeWindow();
    // A hidden active window is passed over, so that a key posted just after a close goes to the
    // main window.
    if (window && window->isVisible())
        return window;
    return app.window();
}

void ShortcutCheck::press(const synthetic::KeyPress &key)
{
    synthetic::postKey(keyWindow(), key);
}

void ShortcutCheck::mainWindowPress(const QString &characters, int keyCode)
{
    mainWindowToFront();
    // The main window is named outright, because keyWindow() could still give another window while
    // the activation asked for above is under way.
    synthetic::postKey(app.window(), {characters, synthetic::command, keyCode});
}

// Gives the centre of the answer's rectangle in main window coordinates. It moves the editor's
// scroll position on the way, so a step that checks scrolling should not click an answer first.
std::optional<QPointF> ShortcutCheck::resultPoint(std::int64_t resultLine)
{
    NotebookTextView *view = editor();
    QWidget *window = app.window();
    if (!view || !window)
        return std::nullopt;
    // Pending layouts are settled from the outside in, window first and notebook shell next,
    // because the rectangle is read straight after and would otherwise come from old geometry.
    if (QLayout *layout = window->layout())
        layout->activate();
    app.notebook()->shell().relayout();
    view->scrollRangeToVisible({0, 0});
    const auto rect = view->overlay().resultRect(resultLine);
    if (!rect) {
        // Not flushed: the step's own verdict follows at once and says what came of it.
        std::fprintf(stdout, "DBG no result rect for line %lld\n",
                     static_cast<long long>(resultLine));
        return std::nullopt;
    }
    return editorPointInWindow(rect->center());
}

void ShortcutCheck::click(std::int64_t resultLine, Qt::KeyboardModifiers modifiers)
{
    if (const auto point = resultPoint(resultLine))
        synthetic::postClick(app.window(), *point, modifiers);
}

void ShortcutCheck::clickInBackground(std::int64_t resultLine)
{
    // Cleared first, so that a verdict cannot take the window of an earlier click for this one. It
    // stays absent if the line has no answer.
    activeAtBackgroundPress.reset();
    if (!otherWindow_) {
        otherWindow_ = std::make_unique<QWidget>();
        otherWindow_->setWindowTitle(QStringLiteral("Self-check"));
        otherWindow_->resize(160, 80);
    }
    // The point is worked out before the other window comes forward, and then carried through the
    // retries unchanged.
    const auto point = resultPoint(resultLine);
    if (!point)
        return;
    // The other window takes the keyboard; the main window stays where it is, behind it.
    synthetic::bringToFront(*otherWindow_);
    clickBehind(*point, 0);
}

void ShortcutCheck::clickBehind(QPointF point, int attempt)
{
    // The window system hands the keyboard to the other window in its own time: the press waits
    // for that, a while.
    QWidget *other = otherWindow_.get();
    // Twelve looks 0.02 s apart make about a quarter of a second. After that the press goes in
    // regardless, and the recorded active window tells the verdict whether it really was in the
    // background.
    if (QApplication::activeWindow() != other && attempt < backgroundAttempts) {
        after(backgroundRetrySeconds, [this, point, attempt] { clickBehind(point, attempt + 1); });
        return;
    }
    synthetic::postBackgroundClick(app.window(), point,
                                   [this](QWidget *active) { activeAtBackgroundPress = active; });
    // The check's window goes once the click is in.
    QTimer::singleShot(0, other, [other] { other->hide(); });
}

bool ShortcutCheck::applicationHidden() const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        // Pop-ups, tool tips and splash screens do not count, so one still showing does not make
        // the application look unhidden. With no ordinary window at all the answer is true.
        const bool ordinary = type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
        if (ordinary && widget->isVisible())
            return false;
    }
    return true;
}

bool ShortcutCheck::mainWindowShown() const
{
    QWidget *window = app.window();
    // The handle is null until the native window has been created, and that counts as not shown.
    return window && window->isVisible() && window->windowHandle()
           && window->windowHandle()->isVisible();
}

QPointF ShortcutCheck::editorPointInWindow(QPointF contentPoint) const
{
    NotebookTextView *view = editor();
    // Content coordinates ignore scrolling, so the offset comes off: y 500 with the bar at 120 is
    // y 380 in the viewport. Only the vertical bar is taken into account.
    const QPointF inViewport = contentPoint - QPointF(0, view->verticalScrollBar()->value());
    return view->viewport()->mapTo(app.window(), inViewport);
}

std::optional<QString> ShortcutCheck::expectText(const QString &expected) const
{
    NotebookTextView *view = editor();
    // A missing editor reads as empty text.
    const QString text = view ? view->text() : QString();
    if (text == expected)
        return std::nullopt;
    return QStringLiteral("text is ") + quoted(text);
}

QString ShortcutCheck::quotedText() const
{
    NotebookTextView *view = editor();
    return quoted(view ? view->text() : QString());
}

QString ShortcutCheck::yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString ShortcutCheck::quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    // Goes by UTF-16 unit. The halves of a surrogate pair match no case and are copied in order,
    // so an emoji comes out whole.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QStringList ShortcutCheck::labels(QWidget *view)
{
    QStringList texts;
    if (!view)
        return texts;
    if (const auto *label = qobject_cast<QLabel *>(view))
        texts.append(label->text());
    else if (const auto *field = qobject_cast<QLineEdit *>(view))
        texts.append(field->text());
    for (QObject *child : view->children()) {
        // A child that is a window of its own, such as a dialog, is left out, so the texts belong
        // to this window alone.
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            texts += labels(widget);
    }
    return texts;
}

QList<QLineEdit *> ShortcutCheck::fields(QWidget *view)
{
    QList<QLineEdit *> found;
    if (!view)
        return found;
    // A read-only field is left out, but its children are still searched.
    if (auto *field = qobject_cast<QLineEdit *>(view); field && !field->isReadOnly())
        found.append(field);
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            found += fields(widget);
    }
    return found;
}

QList<QAction *> ShortcutCheck::items(QWidget *menu)
{
    QList<QAction *> found;
    if (!menu)
        return found;
    for (QAction *action : menu->actions()) {
        found.append(action);
        // An action without a submenu gives null here, which ends the recursion. A submenu's own
        // item comes before the items inside it, and separators are listed too.
        found += items(action->menu());
    }
    return found;
}

} // namespace devev
