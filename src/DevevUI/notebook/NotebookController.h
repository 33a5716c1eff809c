#pragma once

#include "notebook/AnswerCommands.h"
#include "notebook/NotebookShell.h"
#include "notebook/NotebookTextView.h"
#include "notebook/SelectionSum.h"
#include "notebook/SheetFileWatch.h"
#include "notebook/SheetResults.h"
#include "notebook/StatusLine.h"
#include "notebook/TotalsPicker.h"
#include "notebook/UndoHistory.h"
#include "platform/Scheduler.h"
#include "platform/SystemClock.h"

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace devev {

class CommandSet;
class NoteStore;
class Preferences;
class RatesService;
class RatesSignals;
class SnakeController;
namespace platform {
class Scheduler;
} // namespace platform

// The notebook of the main window. It makes the window's content (NotebookShell, with its status
// line) and the parts that act on answers, and wires the editor, the open sheet's store, the rates
// service and the preferences to them: every change of the text evaluates the whole sheet again
// and redraws what depends on it. Main thread only.
class NotebookController : public QObject
{
    Q_OBJECT

public:
    static const QStringList &hintLines();

    // When the open sheet's first evaluation starts: as `loadNotes` sets the text, or as the
    // notebook is made, on a thread of its own beside the making of the views and of the window
    // around them (with the rates of the cache and the text the store has then), which
    // `loadNotes` takes when nothing it read changed meanwhile. Only a sheet file of up to
    // `longestSheetEvaluatedWhileBuilding` bytes starts early: one read in about the time the
    // window takes to be made; a longer one is read as `loadNotes` sets the text.
    enum class FirstEvaluation { atLoad, whileBuilding };
    static constexpr qint64 longestSheetEvaluatedWhileBuilding = 64 * 1024;

    // Builds the views over the shared preferences, the open sheet's store and the rates service,
    // which the notebook owns from here on, with the clock of every evaluation. It neither sets
    // the sheet's text nor shows a window.
    NotebookController(std::shared_ptr<Preferences> prefs, std::shared_ptr<NoteStore> notes,
                       std::shared_ptr<RatesService> rates,
                       FirstEvaluation firstEvaluation = FirstEvaluation::atLoad,
                       SheetResults::Clock clock = platform::currentInstant);
    ~NotebookController() override;

    NotebookController(const NotebookController &) = delete;
    NotebookController &operator=(const NotebookController &) = delete;

    // --- Views and parts
    // ---------------------------------------------------------------------------
    QWidget *rootView() const;
    NotebookShell &shell() const { return *shell_; }
    StatusLine &statusLine() const { return shell_->statusLine(); }
    NotebookTextView *textView() const { return textView_; }
    AnswerCommands &answers() { return *answers_; }
    SelectionSum &selectionSum() { return *selectionSum_; }
    TotalsPicker &totals() { return *totals_; }
    // The answers of the last evaluation, and the clock, locale and settings every evaluation uses.
    SheetResults &results() { return results_; }
    const SheetResults &results() const { return results_; }

    // --- What it holds --------------------------------------------------------------------------
    Preferences &prefs() const { return *prefs_; }
    NoteStore &notes() const { return *notes_; }
    const std::shared_ptr<NoteStore> &sharedNotes() const { return notes_; }
    RatesService &rates() const { return *rates_; }
    UndoHistory &undo() { return undo_; }

    // Shows the About and Settings windows; set by the application, absent until those exist.
    std::function<void()> onAbout;
    std::function<void()> onSettings;
    // Closes the Help window, which the application keeps; run when the main window closes.
    std::function<void()> closeHelp;

    // --- Sheet ----------------------------------------------------------------------------------
    // Opens another sheet in the editor: flushes the open one, forgets the undo history, loads the
    // new text, evaluates it, shows its save status and puts the caret at its end.
    void switchTo(std::shared_ptr<NoteStore> store);
    // Replaces the editor's text without touching the store, then evaluates.
    void setText(const QString &text);
    // Puts the open sheet's text into the editor at launch, evaluated with the rates of the cache
    // (which it reads), caret at the end.
    void loadNotes();
    // The main window is closing: the sheet is written now (with any text the editor kept through
    // an unreadable file) and Help closes with it.
    void windowWillClose();
    // Writes text the editor kept through a file that another program left unreadable, which is
    // nowhere else, before the editor lets go of it: given the sheet's store and that text, it
    // puts the text elsewhere and answers whether it did. Set by the application; without it such
    // text goes with the editor.
    std::function<bool(const NoteStore &sheet, const QString &text)> keepUnreadableSheetText;
    // Whether the editor holds such text.
    bool holdsTextOfUnreadableFile() const { return keptThroughUnreadableFile_; }
    // Hands it to keepUnreadableSheetText, once: another sheet opens, the window closes or the
    // application ends. The editor goes on showing it. False when the editor still holds it alone.
    bool keepTextOfUnreadableFile();
    // Another program changed the open sheet's file: while nothing typed waits to be written the
    // editor takes the new text (what waits is kept apart when it is written, by the store), as
    // one step that Undo takes back, and the status line says so. A file that turns unreadable
    // (another program writing it in pieces) leaves the editor's text and history as they are,
    // read-only, and the text it reads as later is again a step that Undo takes back. A sheet that
    // becomes read-only otherwise (or stops being so) shows its file's text as it now is, without
    // a way back. Runs once the file or its folder has settled after a change, and when the
    // application comes to the front.
    void takeChangesFromDisk();
    // A change of many lines goes into the editor in pieces of this many lines, one per turn of
    // the event loop, so that the window keeps drawing meanwhile; any input, and anything else
    // that reads or changes the sheet, waits for the rest (finishOutsideChange). The step is one
    // step all the same, and the sheet is evaluated once the whole change is in.
    static constexpr qsizetype outsideChangePieceLines = 16384;
    void setOutsideChangePieceLines(qsizetype lines) { outsideChangePieceLines_ = lines; }
    // Whether pieces of another program's change are still to go into the editor.
    bool takesOutsideChange() const { return adoption_.has_value(); }
    // Puts the rest of another program's change into the editor now.
    void finishOutsideChange();
    // The undo step's name, and what the status line says after it, with its instruction.
    static const QString &outsideChangeActionName();
    static const QString &outsideChangeNotice();
    static QString outsideChangeInstruction();
    // The window's title bar this tall: the title row and the editor's top follow it.
    void setTitlebarHeight(double height);

    // --- Recalculation ---------------------------------------------------------------------------
    // Evaluates the whole sheet again and shows its answers, colours and totals.
    void recalc();
    // Shows the last evaluation's answers, colours and totals.
    void showEvaluation();
    // A long sheet set whole shows its text while it is read on a thread of its own: this takes
    // that reading's outcome, waiting for it, and shows it. False when none waits.
    bool finishEvaluation();
    void refreshResults();
    std::int64_t caretLine() const;
    void applyHighlights();
    void updateRatesLabel();
    void applyPreferences();

    // --- Actions ---------------------------------------------------------------------------------
    void showAbout();
    void showSettings();
    void refreshRates();
    // The wordmark's Alt-click: opens the Snake game over the window, or brings its window to the
    // front when the game already shows.
    void playSnake();
    // The game's controller, made on first use.
    SnakeController &snake();

    // Attaches the notebook's menu commands (handlers and validators) to the window's command set.
    void installCommands(CommandSet &commands);
    // Where the copy commands write; the system clipboard unless replaced. The editor shares it.
    void setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard);
    // Runs the delayed restores of the status line and the pills; Qt's timers unless replaced.
    void setScheduler(std::shared_ptr<platform::Scheduler> scheduler);

private:
    // What an evaluation on a thread of its own calls as it ends: it takes its outcome here.
    std::function<void()> evaluationEndedNotice();
    void connectViews();
    void connectTextView();
    void connectServices();
    void connectStore();
    // The editor takes no typing while the store takes no edits (a sheet that could not be read).
    void followStoreAccess();
    void watchSheetFile();
    bool editorHasFocus() const;
    // Replaces the editor's text by the file's as one undo step; false when the editor refused.
    bool adoptOutsideText(const QString &text);
    // Puts the next piece of another program's change into the editor; records the step and
    // evaluates the sheet after the last.
    void putNextPiece();
    void makePieceTimer();
    // Input waits for the rest of another program's change.
    bool eventFilter(QObject *watched, QEvent *event) override;

    void showText(const QString &text);
    // The timer that evaluates a long sheet at the clock's new reading when typing pauses, and
    // goes on reading its lines that show the time a share at a time.
    void makeClockCatchUp();
    void textDidChange();
    void textViewDidChangeSelection();

    // The editor and the views around it; the window that shows them may delete them first.
    NotebookTextView *textView_ = nullptr;
    QPointer<NotebookShell> shell_;

    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<NoteStore> notes_;
    std::shared_ptr<RatesService> rates_;
    RatesSignals *ratesSignals_ = nullptr; // a child: the service's one change callback
    SheetFileWatch *fileWatch_ = nullptr;  // a child: the open sheet's file and its folder
    // True while the editor takes the file's text: that text is on disk already.
    bool adoptingOutsideText_ = false;
    // Another program's change going into the editor in pieces: how much of it is in.
    struct Adoption
    {
        SheetText::Change change;
        NotebookTextView::TextRange before;
        NotebookTextView::TextRange after;
        qsizetype done = 0;
        // The editor's line where the change begins, the line breaks it removes, and those of
        // the pieces in so far.
        std::int64_t firstLine = 0;
        std::int64_t removedLines = 0;
        std::int64_t insertedLines = 0;
    };
    // The line of the evaluated text that an editor's line stands for: while another program's
    // change goes in in pieces, the outcomes are still those of the text before it, so the lines
    // below the change come from further up or down, and those it touched stand for none.
    std::optional<std::int64_t> evaluatedLine(std::int64_t line) const;
    std::optional<Adoption> adoption_;
    qsizetype outsideChangePieceLines_ = outsideChangePieceLines;
    // True while the editor keeps the text it had before its file turned unreadable, and that text
    // is nowhere else: the file's text, once it reads again, is a step from there.
    bool keptThroughUnreadableFile_ = false;
    UndoHistory undo_;
    std::unique_ptr<SnakeController> snake_;
    SheetResults results_;
    std::int64_t lastCaretLine_ = -1;
    bool coloringMissed_ = false; // a colouring was skipped while an input method composed

    std::unique_ptr<AnswerCommands> answers_;
    std::unique_ptr<SelectionSum> selectionSum_;
    std::unique_ptr<TotalsPicker> totals_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    // A long sheet's clock catches up once typing pauses (SheetResults::clockLagsFromLines).
    std::unique_ptr<platform::Scheduler::Timer> clockCatchUp_;
    // The next piece of another program's change.
    std::unique_ptr<platform::Scheduler::Timer> pieceTimer_;
};

} // namespace devev
