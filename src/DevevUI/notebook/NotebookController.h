#pragma once

#include "Engine.h"
#include "notebook/NotebookShell.h"
#include "notebook/NotebookTextView.h"
#include "notebook/SheetResults.h"
#include "notebook/UndoHistory.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QMenu;

namespace devev {

class CommandSet;
class FindBar;
class SelectionSumBar;
class TotalsPopover;
class NoteStore;
class Preferences;
class RatesService;
class SnakeController;
class StatusLine;
namespace platform {
class Pasteboard;
class Scheduler;
} // namespace platform

// The content of the main window: the editor with its answers, the title row and the status line.
// It wires the editor, the open sheet's store, the rates service and the preferences to each
// other: every change of the text evaluates the whole sheet again and redraws what depends on it.
// Main thread only.
class NotebookController : public QObject
{
    Q_OBJECT

public:
    static const QStringList &hintLines();

    // Builds the views over the shared preferences, the open sheet's store and the rates service,
    // which the notebook owns from here on. It neither loads the sheet nor shows a window.
    NotebookController(std::shared_ptr<Preferences> prefs, std::shared_ptr<NoteStore> notes,
                       std::shared_ptr<RatesService> rates);
    ~NotebookController() override;

    NotebookController(const NotebookController &) = delete;
    NotebookController &operator=(const NotebookController &) = delete;

    // --- Views ----------------------------------------------------------------------------------
    QWidget *rootView() const;
    NotebookShell &shell() const { return *shell_; }
    StatusLine &statusLine() const;
    NotebookTextView *textView() const { return textView_; }

    // --- What it holds --------------------------------------------------------------------------
    Preferences &prefs() const { return *prefs_; }
    const std::shared_ptr<Preferences> &sharedPrefs() const { return prefs_; }
    NoteStore &notes() const { return *notes_; }
    const std::shared_ptr<NoteStore> &sharedNotes() const { return notes_; }
    RatesService &rates() const { return *rates_; }
    UndoHistory &undo() { return undo_; }
    // The answers of the last evaluation, and the clock, locale and settings every evaluation uses.
    SheetResults &results() { return results_; }
    const SheetResults &results() const { return results_; }

    // Shows the About and Settings windows; set by the application, absent until those exist.
    std::function<void()> onAbout;
    std::function<void()> onSettings;

    // --- Sheet ----------------------------------------------------------------------------------
    // Opens another sheet in the editor: flushes the open one, forgets the undo history, loads the
    // new text, evaluates it, shows its save status and puts the caret at its end.
    void switchTo(std::shared_ptr<NoteStore> store);
    // Replaces the editor's text without touching the store, then evaluates.
    void setText(const QString &text);
    // Puts the open sheet's text into the editor at launch, evaluated, caret at the end.
    void loadNotes();
    // The main window is closing: the sheet is written now.
    void windowWillClose();
    // The window's title bar this tall: the title row and the editor's top follow it.
    void setTitlebarHeight(double height);

    // --- Recalculation ---------------------------------------------------------------------------
    // Evaluates the whole sheet again and shows its answers, colours and totals.
    void recalc();
    void refreshResults();
    std::int64_t caretLine() const;
    void applyHighlights();
    void updateRatesLabel();
    void applyPreferences();

    // --- Actions
    // ------------------------------------------------------------------------------------
    void showAbout();
    void showSettings();
    void refreshRates();
    // The wordmark's Alt-click: opens the Snake game over the window, or brings its window to the
    // front when the game already shows.
    void playSnake();
    // The game's controller, made on first use.
    SnakeController &snake();

    // --- Working with answers: clicks, copies, line and font commands -------------------------
    // Attaches the notebook's menu commands (handlers and validators) to the window's command set.
    void installCommands(CommandSet &commands);
    // Where the copy commands write; the system clipboard unless replaced. The editor shares it.
    platform::Pasteboard &pasteboard() const { return *pasteboard_; }
    const std::shared_ptr<platform::Pasteboard> &sharedPasteboard() const { return pasteboard_; }
    void setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard);
    // Runs the delayed restores of the status line and the pills; Qt's timers unless replaced.
    void setScheduler(std::shared_ptr<platform::Scheduler> scheduler);
    // The alert sound of a command that cannot act.
    std::function<void()> beep;

    void insertReference(std::int64_t line);
    void copyResult(std::int64_t line);
    // Copies the selection with wholly selected summary rows by their values; false lets the
    // editor copy the plain selection.
    bool copySummaryValue(NotebookTextView::TextRange range);
    std::optional<QString> allResultsText() const;
    void copyAllResults();
    void moveLines(bool up);
    void moveLineUp() { moveLines(true); }
    void moveLineDown() { moveLines(false); }
    void insertLineReference();
    void biggerFont();
    void smallerFont();
    void resetFont();
    // Adds "Copy All Results" to the editor's context menu, after Copy, unless it is there.
    void extendContextMenu(QMenu &menu);

    // --- The totals popover ---------------------------------------------------------------------
    void copyTotal();
    // Opens the popover of totals by unit, or closes it when it shows.
    void showTotalByUnit();
    void copyTotalByUnit(QAbstractButton *button);
    void copyTotalValue(const QString &text);
    TotalsPopover *totalPopover() const;
    const QList<QAbstractButton *> &totalByUnitButtons() const { return totalByUnitButtons_; }

    // --- The selection sum bar ------------------------------------------------------------------
    struct AnswerLines
    {
        std::vector<std::int64_t> lines;  // selected lines with an answer, ascending
        std::optional<std::int64_t> last; // the last selected line, whatever it holds
    };
    SelectionSumBar *selectionBar() const { return selectionBar_; }
    void updateSelectionBar();
    AnswerLines selectedAnswerLines() const;
    void addSelectionSum();
    // The drawer's undo bar stands where the sum bar does: the sum bar keeps away while it shows.
    void setUndoBarShowing(bool showing);

private:
    // Wires the title row's and the status line's buttons to what they do.
    void connectViews();
    void connectAnswerActions();
    void buildSelectionBar();
    // Shows a copy's confirmation in the status line, and the save status again 1.5 s later.
    void showCopyConfirmation(const QString &text);
    bool editorHasFocus() const;
    bool applyEdit(NotebookTextView::TextRange range, const QString &replacement,
                   NotebookTextView::TextRange selectionAfter, const QString &actionName);
    void refreshTotalPopover();
    void placeSelectionBar();

    void showText(const QString &text);
    void textDidChange();
    void textViewDidChangeSelection();

    // The editor and the views around it; the window that shows them may delete them first.
    NotebookTextView *textView_ = nullptr;
    QPointer<NotebookShell> shell_;

    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<NoteStore> notes_;
    std::shared_ptr<RatesService> rates_;
    UndoHistory undo_;
    std::unique_ptr<SnakeController> snake_;
    SheetResults results_;
    std::int64_t lastCaretLine_ = -1;

    std::shared_ptr<platform::Pasteboard> pasteboard_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    QPointer<TotalsPopover> totalPopover_;
    QList<QAbstractButton *> totalByUnitButtons_;
    SelectionSumBar *selectionBar_ = nullptr;
    QAction *copyAllResultsItem_ = nullptr;
    bool undoBarShowing_ = false;
};

} // namespace devev
