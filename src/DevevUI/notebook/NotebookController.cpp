#include "notebook/NotebookController.h"

#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "chrome/TintView.h"
#include "chrome/UpdateNoticeButton.h"
#include "chrome/WordmarkLabel.h"
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "notebook/DrawerHost.h"
#include "rates/RatesService.h"
#include "rates/RatesSignals.h"
#include "snake/SnakeController.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"

#include <chrono>
#include <memory>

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

const QString &NotebookController::settingsHoverText()
{
    static const QString text = QStringLiteral("Settings (")
                                + keys::name(commandRow(u"showSettings")->keys.first())
                                + QLatin1Char(')');
    return text;
}

const QString &NotebookController::mixedUnitsText()
{
    static const QString text = QStringLiteral("Mixed Units");
    return text;
}

const QString &NotebookController::totalByUnitTitle()
{
    static const QString text = QStringLiteral("Total by Unit");
    return text;
}

const QString &NotebookController::totalTooltip()
{
    static const QString text
        = QStringLiteral("Total of every answer in this sheet. Click to copy.");
    return text;
}

namespace {

platform::TimeZone currentTimeZone()
{
    return platform::TimeZone::current();
}

Instant currentInstant()
{
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return Instant{duration_cast<duration<double>>(since).count()};
}

} // namespace

NotebookController::NotebookController(std::shared_ptr<Preferences> prefs,
                                       std::shared_ptr<NoteStore> notes,
                                       std::shared_ptr<RatesService> rates)
    : now(currentInstant)
    , prefs_(std::move(prefs))
    , notes_(std::move(notes))
    , rates_(std::move(rates))
    , locale_(platform::Locale::current())
    , calendar_(currentTimeZone(), locale_)
    , monthFirstDates_(EvalContext::localeIsMonthFirst(locale_))
{
    drawerHost_ = std::make_unique<DrawerHost>(*this);
    textView_ = new NotebookTextView(prefs_->fontSize());
    textView_->setUndoHistory(&undo_);
    buildViews();

    textView_->overlay().setHint(hintLines());
    textView_->setResultsFraction(prefs_->resultsFraction());
    connectAnswerActions();

    QPointer<NotebookController> self(this);
    connect(textView_, &NotebookTextView::sheetTextChanged, this,
            &NotebookController::textDidChange);
    connect(textView_, &NotebookTextView::sheetSelectionChanged, this,
            &NotebookController::textViewDidChangeSelection);
    textView_->onDividerMoved = [self](std::optional<double> fraction) {
        if (self)
            self->prefs_->setResultsFraction(fraction);
    };
    connect(notes_.get(), &NoteStore::statusChanged, this, [this] { updateSaveLabel(); });
    ratesSignals_ = new RatesSignals(rates_, this);
    connect(ratesSignals_, &RatesSignals::changed, this, [this] {
        updateRatesLabel();
        recalc();
    });
    connect(prefs_.get(), &Preferences::didChange, this, [this] { applyPreferences(); });

    updateSaveLabel();
    updateRatesLabel();
}

NotebookController::~NotebookController()
{
    notes_->disconnect(this);
    ratesSignals_->disconnect(this);
    // The editor's callbacks hold this controller weakly; the views go with it unless a window
    // still holds them.
    delete rootView_.data();
}

void NotebookController::installDrawer(QWidget *drawer, double defaultWidth)
{
    drawerHost_->install(drawer, defaultWidth);
    relayout();
}

bool NotebookController::hasDrawer() const
{
    return drawerHost_->isInstalled();
}

double NotebookController::drawerWidth() const
{
    return drawerHost_->drawerWidth();
}

void NotebookController::setDrawerWidth(double width)
{
    drawerHost_->setDrawerWidth(width);
}

void NotebookController::resetDrawerWidth()
{
    drawerHost_->resetDrawerWidth();
}

void NotebookController::setDrawerOpen(bool open, bool animated)
{
    drawerHost_->setDrawerOpen(open, animated);
}

QString NotebookController::drawerTitle(bool open)
{
    return DrawerHost::drawerTitle(open);
}

void NotebookController::switchTo(std::shared_ptr<NoteStore> store)
{
    if (!store || store == notes_)
        return;
    notes_->flush();
    notes_->disconnect(this);
    notes_ = std::move(store);
    connect(notes_.get(), &NoteStore::statusChanged, this, [this] { updateSaveLabel(); });
    // Only the sheet's own steps go: a deletion in the drawer stays undoable while its bar shows.
    undo_.removeSheetActions();
    showText(SheetText::readingForm(notes_->load()));
    updateSaveLabel();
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
    // The text, its colours and the gutter go in before the sheet is laid out, once.
    textView_->holdLayout();
    textView_->setText(text);
    textView_->layoutContainer();
    recalc();
    textView_->releaseLayout();
}

void NotebookController::loadNotes()
{
    // A sheet with CRLF line ends is edited with "\n"; the file keeps its ends until an edit.
    showText(SheetText::readingForm(notes_->load()));
    updateSaveLabel();
    textView_->setSelectedRange({textView_->text().size(), 0});
}

void NotebookController::windowWillClose()
{
    notes_->flush();
}

void NotebookController::textDidChange()
{
    recalc();
    notes_->textDidChange(textView_->text());
}

void NotebookController::setTitlebarHeight(double height)
{
    titlebarTop_ = height / 2;
    scrollTop_ = height + 4;
    relayout();
}

void NotebookController::setReduceTransparency(bool reduce)
{
    reduceTransparency_ = reduce;
    tintView_->setSolid(reduce);
    effectView_->setVisible(!reduce);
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
    QWidget *window = rootView_ ? rootView_->window() : nullptr;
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
