#pragma once

#include "chrome/TruncatingLabel.h"
#include "document/DocumentEvaluator.h"
#include "formatting/ResultFormatter.h"
#include "notebook/NotebookTextView.h"
#include "notebook/UndoHistory.h"
#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "values/EvalContext.h"
#include "values/Quantity.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace devev {

class BackdropView;
class FindBar;
class HelpButton;
class NoteStore;
class Preferences;
class RatesService;
class SnakeController;
class StatusButton;
class TintView;
class UpdateNoticeButton;
class WordmarkLabel;

// The content of the main window: the editor with its answers, the title row and the status line.
// It wires the editor, the open sheet's store, the rates service and the preferences to each
// other: every change of the text evaluates the whole sheet again and redraws what depends on it.
// Main thread only.
class NotebookController : public QObject
{
    Q_OBJECT

public:
    static const QStringList hintLines;
    static constexpr double minNotebookWidth = 400;
    static constexpr double gearInset = 12;
    static constexpr double statusGap = 12;
    static const QString settingsHoverText;
    static const QString mixedUnitsText;
    static const QString totalByUnitTitle;
    static const QString totalTooltip;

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

private:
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

    // The layout's adjustable lengths (the title row, the editor's top and leading edge, the save
    // label's least leading inset).
    double titlebarTop_ = 14;
    double scrollTop_ = 34;
    double scrollLeading_ = 0;
    double saveLeading_ = 16;
};

} // namespace devev
