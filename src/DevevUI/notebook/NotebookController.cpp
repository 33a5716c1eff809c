#include "notebook/NotebookController.h"

#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "chrome/WordmarkLabel.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "rates/RatesService.h"
#include "rates/RatesSignals.h"
#include "snake/SnakeController.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"

#include <algorithm>
#include <memory>

#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalBlocker>

namespace devev {

const QStringList &NotebookController::hintLines()
{
    static const QStringList lines = {
        QStringLiteral("Try:  20% of 250"),
        QStringLiteral("      1000mg to g"),
        QStringLiteral("      June 4 + 18 days"),
        QStringLiteral("      $30 to EUR"),
    };
    return lines;
}

NotebookController::NotebookController(std::shared_ptr<Preferences> prefs,
                                       std::shared_ptr<NoteStore> notes,
                                       std::shared_ptr<RatesService> rates,
                                       FirstEvaluation firstEvaluation, SheetResults::Clock clock)
    : prefs_(std::move(prefs))
    , notes_(std::move(notes))
    , rates_(std::move(rates))
    , results_(prefs_, rates_)
{
    results_.now = std::move(clock);
    // A long sheet is read beside the building of its document instead, as any open reads it:
    // started here, the load would wait for it first and then build the document after it.
    if (firstEvaluation == FirstEvaluation::whileBuilding
        && QFileInfo(notes_->path()).size() <= longestSheetEvaluatedWhileBuilding) {
        // The rates of the cache come first, as in loadNotes; nothing listens to the service yet.
        rates_->loadCache();
        results_.startAfresh(SheetText::readingForm(notes_->load()));
    }
    textView_ = new NotebookTextView(prefs_->fontSize());
    textView_->setUndoHistory(&undo_);
    shell_ = new NotebookShell(*textView_, *prefs_);
    textView_->overlay().setHint(hintLines());
    textView_->setResultsFraction(prefs_->resultsFraction());
    answers_ = std::make_unique<AnswerCommands>(*textView_, results_, *prefs_, statusLine());
    scheduler_ = std::make_shared<platform::QtScheduler>();
    textView_->overlay().setScheduler(scheduler_);
    statusLine().setScheduler(scheduler_);
    makeClockCatchUp();
    makePieceTimer();
    selectionSum_ = std::make_unique<SelectionSum>(*shell_, results_, *answers_);
    totals_ = std::make_unique<TotalsPicker>(*statusLine().totalButton(), results_, *answers_);

    fileWatch_ = new SheetFileWatch(this);
    connect(fileWatch_, &SheetFileWatch::changed, this, &NotebookController::takeChangesFromDisk);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    takeChangesFromDisk();
            });

    connectViews();
    connectTextView();
    connectServices();
    connect(prefs_.get(), &Preferences::didChange, this, [this] { applyPreferences(); });

    statusLine().updateSaveStatus();
    updateRatesLabel();
}

void NotebookController::makeClockCatchUp()
{
    clockCatchUp_ = scheduler_->timer([this] {
        results_.catchUpClock();
        recalc();
    });
}

NotebookController::~NotebookController()
{
    if (adoption_)
        qApp->removeEventFilter(this);
    notes_->disconnect(this);
    ratesSignals_->disconnect(this);
    // The editor's callbacks hold this controller weakly; the views go with it unless a window
    // still holds them.
    delete shell_.data();
}

QWidget *NotebookController::rootView() const
{
    return shell_;
}

void NotebookController::connectTextView()
{
    QPointer<NotebookController> self(this);
    connect(textView_, &NotebookTextView::sheetTextChanged, this,
            &NotebookController::textDidChange);
    connect(textView_, &NotebookTextView::sheetSelectionChanged, this,
            &NotebookController::textViewDidChangeSelection);
    // The editor is read-only exactly while the store takes no edits: its reason is the answer.
    connect(textView_, &NotebookTextView::editRefused, this,
            [this] { statusLine().flashStatusError(notes_->statusText()); });
    // A long sheet still being read shares its text with the editor, and the edit's evaluation
    // waits for that reading first in any case: waited for before the edit instead, it lets go of
    // the text, which the edit then changes in place rather than in a copy (20 MB for the longest
    // sheet, beside everything the reading holds). The pieces of another program's change wait
    // for nothing: they are evaluated once they are all in.
    textView_->setBeforeSharedTextChanges([self] {
        if (self && !self->adoption_)
            self->results_.letGoOfText();
    });
    textView_->onDividerMoved = [self](std::optional<double> fraction) {
        if (self)
            self->prefs_->setResultsFraction(fraction);
    };
    textView_->overlay().setAnswerSource([self](std::int64_t line) -> std::optional<ShownAnswer> {
        if (!self)
            return std::nullopt;
        const std::optional<std::int64_t> evaluated = self->evaluatedLine(line);
        return evaluated ? self->results_.shownAnswer(*evaluated) : std::nullopt;
    });
    textView_->onResultClick = [self](std::int64_t line) {
        if (self)
            self->answers_->insertReference(line);
    };
    textView_->onResultCopy = [self](std::int64_t line) {
        if (self)
            self->answers_->copyResult(line);
    };
    textView_->onCopySelection = [self](NotebookTextView::TextRange range) {
        return self && self->answers_->copySummaryValue(range);
    };
    textView_->onContextMenu = [self](QMenu &menu) {
        if (self)
            self->answers_->extendContextMenu(menu);
    };
}

void NotebookController::connectServices()
{
    // New currency codes change the unit tables that a sheet read on a thread of its own reads.
    rates_->beforeUnitsChange = [self = QPointer<NotebookController>(this)] {
        if (self)
            self->finishEvaluation();
    };
    ratesSignals_ = new RatesSignals(rates_, this);
    connect(ratesSignals_, &RatesSignals::changed, this, [this] {
        updateRatesLabel();
        recalc();
    });
    connectStore();
}

void NotebookController::connectStore()
{
    connect(notes_.get(), &NoteStore::statusChanged, this, [this] {
        statusLine().updateSaveStatus();
        followStoreAccess();
    });
    statusLine().setStore(notes_);
    followStoreAccess();
    watchSheetFile();
}

void NotebookController::followStoreAccess()
{
    // A store that takes no edits (a file that could not be read whole) makes the editor take
    // none either, so that nothing typed is lost on the way to it.
    textView_->setSheetReadOnly(notes_->status().kind == NoteStore::Status::Kind::readOnly);
}

void NotebookController::watchSheetFile()
{
    fileWatch_->cancel();
    fileWatch_->watch(notes_->path());
}

void NotebookController::connectViews()
{
    shell_->wordmark()->onOptionClick = [this] { playSnake(); };
    connect(shell_->aboutButton(), &QAbstractButton::clicked, this, [this] { showAbout(); });
    StatusLine &status = statusLine();
    connect(status.settingsButton(), &QAbstractButton::clicked, this, [this] { showSettings(); });
    connect(status.ratesButton(), &QAbstractButton::clicked, this, [this] { refreshRates(); });
}

void NotebookController::switchTo(std::shared_ptr<NoteStore> store)
{
    if (!store || store == notes_)
        return;
    // Another program's change of the sheet that goes is its step, in its history, whole.
    finishOutsideChange();
    notes_->flush();
    keepTextOfUnreadableFile();
    // The store that goes may live on in the library: its status no longer reaches this notebook.
    notes_->disconnect(this);
    notes_ = std::move(store);
    connectStore();
    // Only the sheet's own steps go: a deletion in the drawer stays undoable while its bar shows.
    undo_.removeSheetActions();
    showText(SheetText::readingForm(notes_->load()));
    followStoreAccess();
    statusLine().updateSaveStatus();
    textView_->setSelectedRange({textView_->text().size(), 0});
    if (textView_->window() && textView_->isVisible())
        textView_->setFocus();
}

void NotebookController::setText(const QString &text)
{
    showText(text);
}

void NotebookController::showText(const QString &text)
{
    // What the text was before is whole first: the next step starts from it.
    finishOutsideChange();
    // An edit waiting to be written takes its text from the editor's before it is replaced.
    notes_->readPendingText();
    keptThroughUnreadableFile_ = false;
    const auto showInEditor = [&] {
        textView_->setText(text);
        // The evaluation below reads this text whole: the next is told only what changes after.
        textView_->takeUnchanged();
        textView_->layoutContainer();
    };
    // The editor builds its document while the same text is evaluated beside it, when the sheet
    // will hold that text as it is. A long sheet's text is shown without waiting for the
    // evaluation: its answers and colours follow when it ends (or at the first edit, which waits
    // for it).
    if (SheetMirror::keepsAsGiven(text)
        && static_cast<std::size_t>(text.count(QLatin1Char('\n'))) + 1
               >= SheetResults::clockLagsFromLines) {
        results_.startEvaluating(text, showInEditor, evaluationEndedNotice());
    } else if (SheetMirror::keepsAsGiven(text)) {
        results_.evaluateAfresh(text, showInEditor);
    } else {
        showInEditor();
        results_.forget();
        results_.evaluateEdit(textView_->text(), 0, 0);
    }
    showEvaluation();
}

std::function<void()> NotebookController::evaluationEndedNotice()
{
    // Called on the evaluation's thread, which ends before this controller goes.
    return [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (results_.evaluationEnded())
                    finishEvaluation();
            },
            Qt::QueuedConnection);
    };
}

bool NotebookController::finishEvaluation()
{
    if (!results_.finishEvaluating())
        return false;
    showEvaluation();
    return true;
}

void NotebookController::loadNotes()
{
    // An evaluation started as the notebook was made reads what taking rates changes (the units
    // of new currencies): it ends first. The cache and the file are read again, and it is taken
    // only when both still give what it read.
    results_.finishStarted();
    // The rates the cache holds come before the sheet: it is then evaluated once, with them, not
    // once without them and then again whole when they come.
    {
        const QSignalBlocker quiet(ratesSignals_);
        rates_->loadCache();
    }
    updateRatesLabel();
    // A sheet with CRLF line ends is edited with "\n"; the file keeps its ends until an edit.
    showText(SheetText::readingForm(notes_->load()));
    followStoreAccess();
    statusLine().updateSaveStatus();
    textView_->setSelectedRange({textView_->text().size(), 0});
}

void NotebookController::windowWillClose()
{
    notes_->flush();
    keepTextOfUnreadableFile();
    if (closeHelp)
        closeHelp();
}

bool NotebookController::keepTextOfUnreadableFile()
{
    if (!keptThroughUnreadableFile_)
        return true;
    // An empty editor holds nothing to lose.
    if (!textView_->text().isEmpty()
        && !(keepUnreadableSheetText && keepUnreadableSheetText(*notes_, textView_->text())))
        return false;
    keptThroughUnreadableFile_ = false;
    return true;
}

void NotebookController::setTitlebarHeight(double height)
{
    shell_->setTitlebarHeight(height);
}

void NotebookController::textDidChange()
{
    // Another program's change is evaluated once it is in whole.
    if (adoption_)
        return;
    recalc();
    // The store reads the text when it writes it: handed over at every keystroke, a long sheet's
    // text would be copied whole by the next keystroke's change.
    if (!adoptingOutsideText_)
        notes_->textDidChange([text = textView_->liveText()] { return *text; });
}

void NotebookController::showAbout()
{
    if (onAbout)
        onAbout();
}

void NotebookController::showSettings()
{
    if (onSettings)
        onSettings();
}

void NotebookController::refreshRates()
{
    rates_->refresh();
}

SnakeController &NotebookController::snake()
{
    if (!snake_) {
        snake_ = std::make_unique<SnakeController>(prefs_);
    }
    return *snake_;
}

void NotebookController::playSnake()
{
    QWidget *window = shell_ ? shell_->window() : nullptr;
    if (window == nullptr) {
        return;
    }
    if (snake().isShowing()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    snake().present(window);
}

} // namespace devev
