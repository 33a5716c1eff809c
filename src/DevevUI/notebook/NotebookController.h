#pragma once

#include "Engine.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/NotebookTextView.h"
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

class BackdropView;
class CommandSet;
class FindBar;
class DrawerHost;
class HelpButton;
class SelectionSumBar;
class TotalsPopover;
class NoteStore;
class Preferences;
class RatesService;
class RatesSignals;
class SnakeController;
class StatusButton;
class TintView;
class UpdateNoticeButton;
class WordmarkLabel;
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
    static constexpr double minNotebookWidth = 400;
    static constexpr double gearInset = 12;
    static constexpr double statusGap = 12;
    static const QString &settingsHoverText();
    static const QString &mixedUnitsText();
    static const QString &totalByUnitTitle();
    static const QString &totalTooltip();

    using Clock = std::function<Instant()>;

    // Builds the views over the shared preferences, the open sheet's store and the rates service,
    // which the notebook owns from here on. It neither loads the sheet nor shows a window.
    NotebookController(std::shared_ptr<Preferences> prefs, std::shared_ptr<NoteStore> notes,
                       std::shared_ptr<RatesService> rates);
    ~NotebookController() override;

    NotebookController(const NotebookController &) = delete;
    NotebookController &operator=(const NotebookController &) = delete;

    // --- Views ----------------------------------------------------------------------------------
    QWidget *rootView() const { return rootView_; }
    NotebookTextView *textView() const { return textView_; }
    BackdropView *effectView() const { return effectView_; }
    TintView *tintView() const { return tintView_; }
    WordmarkLabel *wordmark() const { return wordmark_; }
    HelpButton *helpButton() const { return helpButton_; }
    HelpButton *aboutButton() const { return aboutButton_; }
    HelpButton *settingsButton() const { return settingsButton_; }
    UpdateNoticeButton *updateNotice() const { return updateNotice_; }
    TruncatingLabel *saveLabel() const { return saveLabel_; }
    StatusButton *ratesButton() const { return ratesButton_; }
    StatusButton *totalButton() const { return totalButton_; }
    FindBar *findBar() const { return findBar_; }

    // "Find…" (Ctrl+F): opens the find bar above the editor. The notebook owns the action; menus
    // show the same one.
    QAction *findAction() const { return findAction_; }

    // --- What it holds --------------------------------------------------------------------------
    Preferences &prefs() const { return *prefs_; }
    const std::shared_ptr<Preferences> &sharedPrefs() const { return prefs_; }
    NoteStore &notes() const { return *notes_; }
    const std::shared_ptr<NoteStore> &sharedNotes() const { return notes_; }
    RatesService &rates() const { return *rates_; }
    UndoHistory &undo() { return undo_; }

    // The clock of every evaluation; the current time unless replaced.
    Clock now;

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

    // --- Recalculation and the status line -------------------------------------------------------
    void recalc();
    EvalContext context() const;
    ResultFormatter formatter() const;
    void refreshResults();
    std::int64_t caretLine() const;
    void applyHighlights();
    void updateTotal(std::vector<Quantity> totals);
    void updateSaveLabel();
    void updateRatesLabel();
    void flashStatus(const QString &text);
    // Shows a failure in the error colour until the save status changes.
    void showStatusError(const QString &text);
    // A failure of the sheet library (its index cannot be read or written), shown in the error
    // colour in place of "Saved" or "Edited"; a failure of the sheet itself comes first.
    void setStorageProblem(std::optional<QString> message);
    const std::optional<QString> &storageProblem() const { return storageProblem_; }
    void applyPreferences();

    const std::vector<LineOutcome> &outcomes() const { return outcomes_; }
    const std::map<std::int64_t, QString> &displayed() const { return displayed_; }
    const QString &totalText() const { return totalText_; }
    const std::vector<Quantity> &totalGroups() const { return totalGroups_; }
    const QStringList &totalByUnit() const { return totalByUnit_; }

    // --- Window
    // ----------------------------------------------------------------------------------- Puts the
    // title row at half the title-bar height and the editor's top at the height plus 4.
    void setTitlebarHeight(double height);
    // Opaque tint and no backdrop when true.
    void setReduceTransparency(bool reduce);
    bool reduceTransparency() const { return reduceTransparency_; }
    bool isDrawerOpen() const { return isDrawerOpen_; }

    // --- Drawer ----------------------------------------------------------------------------------
    // Puts the drawer's view on the window's left at its remembered width (the default width when
    // none is stored), open or closed as last stored, with its drag edge and the title row's
    // toggle.
    void installDrawer(QWidget *drawer, double defaultWidth);
    // False until a drawer is installed: the View menu's drawer item is disabled until then.
    bool hasDrawer() const;
    DrawerHost &drawerHost() { return *drawerHost_; }
    double drawerWidth() const;
    void setDrawerWidth(double width);
    void resetDrawerWidth();
    void setDrawerOpen(bool open, bool animated);
    void toggleDrawer() { setDrawerOpen(!isDrawerOpen_, true); }
    static QString drawerTitle(bool open);

    // Lays the views out for the root view's current size.
    void relayout();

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
    struct SelectionStats
    {
        std::optional<QString> sum;
        std::optional<QString> average;
    };
    SelectionSumBar *selectionBar() const { return selectionBar_; }
    void updateSelectionBar();
    AnswerLines selectedAnswerLines() const;
    SelectionStats selectionStats(const std::vector<std::int64_t> &lines) const;
    void addSelectionSum();
    // The drawer's undo bar stands where the sum bar does: the sum bar keeps away while it shows.
    void setUndoBarShowing(bool showing);

private:
    void connectAnswerActions();
    void buildSelectionBar();
    // Shows a copy's confirmation in the status line, and the save status again 1.5 s later.
    void showCopyConfirmation(const QString &text);
    bool applyEdit(NotebookTextView::TextRange range, const QString &replacement,
                   NotebookTextView::TextRange selectionAfter, const QString &actionName);
    void refreshTotalPopover();
    void placeSelectionBar();
    friend class DrawerHost;

    void buildViews();
    void showText(const QString &text);
    void textDidChange();
    void textViewDidChangeSelection();

    // Views, children of rootView_.
    QPointer<QWidget> rootView_;
    NotebookTextView *textView_ = nullptr;
    BackdropView *effectView_ = nullptr;
    TintView *tintView_ = nullptr;
    WordmarkLabel *wordmark_ = nullptr;
    HelpButton *helpButton_ = nullptr;
    HelpButton *aboutButton_ = nullptr;
    HelpButton *settingsButton_ = nullptr;
    UpdateNoticeButton *updateNotice_ = nullptr;
    TruncatingLabel *saveLabel_ = nullptr;
    StatusButton *ratesButton_ = nullptr;
    StatusButton *totalButton_ = nullptr;
    FindBar *findBar_ = nullptr;
    QAction *findAction_ = nullptr;

    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<NoteStore> notes_;
    std::shared_ptr<RatesService> rates_;
    RatesSignals *ratesSignals_ = nullptr; // a child: the service's one change callback
    UndoHistory undo_;
    std::unique_ptr<SnakeController> snake_;
    platform::Locale locale_;
    platform::Calendar calendar_; // the current calendar, in the notebook's locale
    // The date formatters every refresh's ResultFormatter shares: making them is the slow part.
    std::shared_ptr<DateFormatterCache> dateFormatters_ = std::make_shared<DateFormatterCache>();
    bool monthFirstDates_ = true;

    std::vector<LineOutcome> outcomes_;
    std::map<std::int64_t, QString> displayed_;
    std::int64_t lastCaretLine_ = -1;
    QString totalText_;
    std::vector<Quantity> totalGroups_;
    QStringList totalByUnit_;
    std::optional<QString> storageProblem_;
    bool reduceTransparency_ = false;
    bool isDrawerOpen_ = true;
    std::unique_ptr<DrawerHost> drawerHost_;
    // The settings the answers were last evaluated with; a change of any other setting (a width,
    // the drawer's state) re-evaluates nothing.
    std::vector<std::int64_t> answerSettings_;

    std::shared_ptr<platform::Pasteboard> pasteboard_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    QPointer<TotalsPopover> totalPopover_;
    QList<QAbstractButton *> totalByUnitButtons_;
    SelectionSumBar *selectionBar_ = nullptr;
    bool undoBarShowing_ = false;

    // The layout's adjustable lengths (the title row, the editor's top and leading edge, the save
    // label's least leading inset).
    double titlebarTop_ = 14;
    double scrollTop_ = 34;
    double scrollLeading_ = 0;
    double saveLeading_ = 16;
};

} // namespace devev
