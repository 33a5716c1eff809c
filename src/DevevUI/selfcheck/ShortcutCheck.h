#pragma once

#include "selfcheck/ReportedWindowState.h"
#include "selfcheck/SyntheticInput.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

class QAction;
class QLineEdit;
class QWidget;

namespace devev {

namespace platform {
class MemoryPasteboard;
}

class AppDelegate;
class NotebookTextView;

// The scripted self-check: drives the live application through fixed steps the way a user would
// (keys and clicks delivered into its windows, menu commands, a few direct calls), waits, checks
// what shows and prints one verdict line a step, then the summary, and quits with Ctrl+Q so that
// the quit is checked too. "--shortcut-check" runs every step, "--about-check" the About window's.
// It runs only in an isolated data folder. Main thread only.
class ShortcutCheck : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        QString name;
        std::function<void()> act;
        // Absent: pass; a text beginning with "SKIP": skipped; any other text: the failure.
        std::function<std::optional<QString>()> verify;
        double wait = defaultWait;
        // While this holds after the wait (an animation still playing), the verdict waits on, up
        // to `settleRetries` times `settleRetrySeconds` (8 s) more: a loaded machine plays an
        // animation's frames late. What never settles (an animation that loops) is judged when
        // that time is up.
        std::function<bool()> settling = {};
    };

    static constexpr double defaultWait = 0.35;
    static constexpr double settleRetrySeconds = 0.1;
    static constexpr int settleRetries = 80;
    static constexpr double focusRetrySeconds = 0.1;
    static constexpr int focusAttempts = 30;
    static constexpr int activateEvery = 10;
    static constexpr double quitGuardSeconds = 2.0;
    // How often, and how far apart, a click in the background looks for the other window to have
    // the keyboard before its press goes in anyway.
    static constexpr int backgroundAttempts = 12;
    static constexpr double backgroundRetrySeconds = 0.02;

    explicit ShortcutCheck(AppDelegate &app, QObject *parent = nullptr);
    ~ShortcutCheck() override;

    AppDelegate &app;
    std::vector<Step> steps;
    bool aboutOnly = false;
    int failures = 0;

    // --- Seams: the live application unless replaced --------------------------------------------
    // Runs the callback that many seconds later on the main thread.
    std::function<void(double, std::function<void()>)> after;
    // Whether the application is active (Qt's application state).
    std::function<bool()> isActive;
    // Brings the application to the front: the hidden windows back, then a window key and in front.
    std::function<void()> activate;
    // The name of the application that holds the keyboard instead of this one.
    std::function<QString()> frontmostName;
    // Ends the process with the status; the event loop's end unless replaced.
    std::function<void(int)> endProcess;
    // Posts the closing Ctrl+Q.
    std::function<void()> postQuit;
    // A step of this name reports a failure whatever it finds: how a harness proves that a failing
    // step shows. Set from the environment of an isolated run only.
    QString forcedFailure;

    // Builds the step list and runs the first step. Called once.
    void start();
    // Builds the step list of the run that `aboutOnly` asks for, without running it.
    void buildSteps();
    void addAboutSteps();
    // Runs step `index`, or ends the run past the last one.
    void runNext(std::size_t index);
    void ensureFocus(int attempt, std::function<void()> then);
    void focusUnavailable(const QString &reason);
    void report(const QString &name, const std::optional<QString> &message);

    // --- What the steps share -------------------------------------------------------------------
    // A left click on the answer of the line (from 0) of the editor.
    void click(std::int64_t resultLine, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The same click on the main window in the background: another window of the check's own is
    // active as the press goes in, and is closed after it. What was active at the press is kept
    // for the verdict.
    void clickInBackground(std::int64_t resultLine);
    // The window that was active when the last background click's press went in; absent while no
    // press went in.
    std::optional<QWidget *> activeAtBackgroundPress;
    // A point of the editor's content (x from the viewport's left, y from the document's top) in
    // the main window's coordinates.
    QPointF editorPointInWindow(QPointF contentPoint) const;
    // Absent when the editor holds exactly the text, else "text is " and the quoted text.
    std::optional<QString> expectText(const QString &expected) const;
    // The key window, else the main window.
    QWidget *keyWindow() const;
    // A key press into the key window, else the main window.
    void press(const synthetic::KeyPress &key);
    // The main window made key and front first, then the key with Ctrl.
    void mainWindowPress(const QString &characters, int keyCode);
    // The editor's whole text replaced (not as typing), laid out and evaluated.
    void setText(const QString &text);
    void caretAt(qsizetype location);
    void caretAtEnd();
    // The main window key and in front.
    void mainWindowToFront();
    void focusEditor();
    NotebookTextView *editor() const;
    // The editor's text, quoted.
    QString quotedText() const;

    // The text between double quotes, with line breaks, tabs, quotes and backslashes escaped and
    // other control characters as \u{…}.
    static QString quoted(const QString &text);
    // "true" or "false", as the verdicts write a flag.
    static QString yesNo(bool value);
    // The texts of every label and text field of a view tree, depth first.
    static QStringList labels(QWidget *view);
    // The editable text fields of a view tree, depth first.
    static QList<QLineEdit *> fields(QWidget *view);
    // Every item of a menu bar or menu and of their submenus, depth first.
    static QList<QAction *> items(QWidget *menu);

private:
    void addNotebookSteps();
    void addStressStep();
    void addWindowSteps();
    void addClosingSteps();
    // The step's verdict, once it has settled or waited its last retry.
    void verdict(std::size_t index, int retries = 0);
    void endRun();
    std::optional<QString> checkMenu() const;

    // The features the steps check, where they meet them.
    // P1, where the notebook copies answers; installed by the step that first needs it.
    void installResultClipboard();
    std::optional<QString> resultClipboardText() const;
    // P2, where the editor copies, cuts and pastes during the run; installed at the start.
    void installEditorClipboard();
    std::optional<QString> editorClipboardText() const;
    // The editor copies and pastes through the desktop again.
    void clearEditorClipboard();
    bool isFindBarVisible() const;
    void hideFindBar();
    void deleteSelectedSheet();
    void finishSheetDeletion();
    bool isUndoBarShown() const;
    void installDefaultSeams();
    std::function<std::optional<QString>()> forced(const QString &name,
                                                   std::function<std::optional<QString>()> verify);

    // Where the answer of the line stands in the main window, laid out and scrolled to the top;
    // absent (and said on the output) when the line has no answer.
    std::optional<QPointF> resultPoint(std::int64_t resultLine);
    void clickBehind(QPointF point, int attempt);
    // Whether every ordinary window of the application is off the screen (Hide), and whether the
    // main window is on it.
    bool applicationHidden() const;
    bool mainWindowShown() const;

    // P1 and P2, private clipboards of the full run.
    std::shared_ptr<platform::MemoryPasteboard> resultClipboard_;
    std::shared_ptr<platform::MemoryPasteboard> editorClipboard_;
    // A window of the check's own that holds the keyboard while the main window is clicked in the
    // background.
    std::unique_ptr<QWidget> otherWindow_;
    // What the window system says of the main window (minimised or not), from the full run's start.
    std::unique_ptr<ReportedWindowState> mainWindowReport_;
};

} // namespace devev
