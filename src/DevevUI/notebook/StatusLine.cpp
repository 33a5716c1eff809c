/*
 * Draws the strip at the window's foot by pushing texts, colours and visibility into child widgets
 * and then placing them by hand in relayout, with no Qt layout. The save label is shared:
 * showSaveStatus fills it from the store, while the message methods go through showMessage and
 * take it over for a set time or until the next status update. A message counter, a hold flag and
 * an urgent flag decide who owns the label and how much room it gets. Whatever changes a text, a
 * flag or a child's visibility has to be followed by relayout, because widths, positions and the
 * strip's mask are worked out only there.
 */
#include "notebook/StatusLine.h"

#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "chrome/TruncatingLabel.h"
#include "chrome/UpdateNoticeButton.h"
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/PixelRounding.h"
#include "platform/EngineText.h"
#include "platform/Scheduler.h"
#include "rates/RatesService.h"
#include "storage/NoteStore.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QFontMetricsF>
#include <QRegion>

namespace devev {

using platform::fromUtf8;

namespace {

using pixels::whole;

// The label stands 9 above the window's foot and the editor ends 6 above the label.
constexpr double bottomInset = 9;
constexpr double editorGap = 6;

} // namespace

// The text is built on the first call and kept, so the key named in it is the one the command
// table held then. The showSettings row has to exist and carry at least one key.
const QString &StatusLine::settingsHoverText()
{
    static const QString text = QStringLiteral("Settings (")
                                + keys::name(commandRow(u"showSettings")->keys.first())
                                + QLatin1Char(')');
    return text;
}

const QString &StatusLine::totalByUnitTitle()
{
    static const QString text = QStringLiteral("Total by Unit");
    return text;
}

const QString &StatusLine::totalTooltip()
{
    static const QString text
        = QStringLiteral("Total of every answer in this sheet. Click to copy.");
    return text;
}

// The children belong to this widget through Qt's parent ownership. The warning, the total and the
// update notice start hidden, and relayout gives hidden ones no room.
StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent)
    , scheduler_(std::make_shared<platform::QtScheduler>())
{
    saveLabel_ = new TruncatingLabel(this);
    saveLabel_->setFont(Theme::systemFont(11));

    warningLabel_ = new TruncatingLabel(this);
    warningLabel_->setFont(Theme::systemFont(11));
    warningLabel_->setTextColor(Theme::error());
    warningLabel_->hide();

    ratesButton_ = new StatusButton(this);
    ratesButton_->setAlignment(Qt::AlignCenter);

    totalButton_ = new StatusButton(this);
    totalButton_->setAlignment(Qt::AlignRight);
    totalButton_->setToolTip(totalTooltip());
    totalButton_->hide();

    settingsButton_ = new HelpButton(QStringLiteral("?"), this);
    settingsButton_->setSymbol(QStringLiteral("gearshape"));
    settingsButton_->setHoverText(settingsHoverText());
    settingsButton_->setAccessibleName(QStringLiteral("Settings"));

    updateNotice_ = new UpdateNoticeButton(this);
    updateNotice_->setAccessibleDescription(QStringLiteral("Opens the update"));
    updateNotice_->hide();
}

StatusLine::~StatusLine() = default;

int StatusLine::stripHeight() const
{
    // With a label 14 high the strip is 6 + 14 + 9 = 29. relayout measures the same font in the
    // same way, so the label's top then lands at 29 - 9 - 14 = 6, just the editor gap.
    const double labelHeight = std::ceil(QFontMetricsF(saveLabel_->font()).height());
    return whole(editorGap + labelHeight + bottomInset);
}

void StatusLine::setInsets(double saveLeading, double editorCentre)
{
    saveLeading_ = saveLeading;
    editorCentre_ = editorCentre;
    relayout();
}

void StatusLine::setStore(std::shared_ptr<NoteStore> store)
{
    store_ = std::move(store);
}

void StatusLine::setScheduler(std::shared_ptr<platform::Scheduler> scheduler)
{
    // A null scheduler keeps the present one, so showMessage can use scheduler_ without a check.
    if (scheduler)
        scheduler_ = std::move(scheduler);
}

void StatusLine::updateSaveStatus()
{
    // Nothing is lost by skipping the update: when the held message ends, showSaveStatus reads the
    // store's status as it is at that moment. A message shown without a time does not set the
    // flag, so this call replaces it.
    if (!messageHolds_)
        showSaveStatus();
}

void StatusLine::showSaveStatus()
{
    if (!store_)
        return;
    // Raising the serial disarms any message timer still pending, which would otherwise restore
    // the status a second time.
    ++messageSerial_;
    messageHolds_ = false;
    // These settings belong to the message shown before. Left in place, they would shorten the new
    // text by the old one's rules or leave its tooltip behind.
    saveLabel_->setWholeEnding({});
    saveLabel_->setShortenableNames({});
    saveLabel_->setToolTip({});
    const NoteStore::Status &status = store_->status();
    // A sheet that takes no edits says why for as long as it is open: the reason must be read.
    urgent_ = status.kind == NoteStore::Status::Kind::readOnly;
    const bool failure = status.kind == NoteStore::Status::Kind::failed
                         || status.kind == NoteStore::Status::Kind::readOnly;
    // One reason wins, in this order: the sheet's own failure, the library's problem, then the
    // size warning. The later two are looked at only when those before them do not apply.
    const bool libraryFailure = !failure && storageProblem_;
    // Typing past the size a sheet opens editable at is said while the text can still be cut:
    // the next open shows the sheet read-only.
    const bool pastEditableSize = !failure && !libraryFailure && store_->passesEditableSize();
    if (pastEditableSize) {
        const QString warning = NoteStore::pastEditableSizeMessage();
        saveLabel_->setText(store_->statusText() + QStringLiteral(". ") + warning);
        // The warning is the label's protected ending, so in a narrow strip the ordinary status
        // before it is cut first.
        saveLabel_->setWholeEnding(warning);
        urgent_ = true;
    } else {
        saveLabel_->setText(libraryFailure ? *storageProblem_ : store_->statusText());
    }
    saveLabel_->setTextColor(failure || libraryFailure || pastEditableSize ? Theme::error()
                                                                           : Theme::muted());
    relayout();
}

void StatusLine::showRates(const RatesService &rates)
{
    const QString status = fromUtf8(rates.shortStatus());
    const bool failed = rates.state().kind == RatesService::State::Kind::failed;
    ratesButton_->setTitle(status, Theme::systemFont(11),
                           failed ? Theme::withAlpha(Theme::error(), 0.85) : Theme::muted());
    ratesButton_->setToolTip(fromUtf8(rates.tooltip()));
    // Either refresh disables the button, the currency rates' or the crypto rates', whereas the
    // error colour above follows the state of the first alone.
    const bool refreshing = rates.state().kind == RatesService::State::Kind::refreshing
                            || rates.cryptoState().kind == RatesService::State::Kind::refreshing;
    ratesButton_->setEnabled(!refreshing);
    ratesButton_->setAccessibleName(status + QStringLiteral(". Click to refresh."));
    relayout();
}

// The size of byUnit picks the form: with one entry a click copies the total, with several it
// offers the total for each unit and the text is muted. With none the accessible name stays empty.
void StatusLine::showTotal(const QString &text, const QStringList &byUnit)
{
    QColor color = Theme::result();
    QString tooltip = totalTooltip();
    QString accessibleName;
    QString accessibleHelp = QStringLiteral("Copies the total");
    if (byUnit.size() == 1) {
        accessibleName = text;
    } else if (byUnit.size() > 1) {
        color = Theme::muted();
        // Written straight into each text: a sheet whose amounts cannot be added (currencies
        // without a rate) has a total a line, and a list of each total's line would hold as
        // much again.
        const QString ending = QStringLiteral("\nClick to copy one.");
        const QString namePrefix = QStringLiteral("Mixed Units. Total by Unit: ");
        qsizetype totalsLength = 0;
        for (const QString &total : byUnit)
            totalsLength += total.size();
        tooltip = totalByUnitTitle();
        // Each total costs its own length plus 3 for the line break and two spaces. For "5 EUR"
        // and "3 kg" that is 13 for the title + 9 + 6 + 19 for the ending = 47, exactly what is
        // appended. Reserving also detaches this string from the shared static title, which
        // therefore stays unchanged.
        tooltip.reserve(tooltip.size() + totalsLength + 3 * byUnit.size() + ending.size());
        accessibleName = namePrefix;
        // Two units a total cover the separators with one separator to spare, as the first total
        // has none before it.
        accessibleName.reserve(namePrefix.size() + totalsLength + 2 * byUnit.size());
        for (qsizetype i = 0; i < byUnit.size(); ++i) {
            tooltip += u"\n  ";
            tooltip += byUnit[i];
            if (i > 0)
                accessibleName += u", ";
            accessibleName += byUnit[i];
        }
        tooltip += ending;
        accessibleHelp = QStringLiteral("Shows the total for each unit");
    }
    totalButton_->setTitle(text, Theme::monospacedDigitFont(12, QFont::Medium), color);
    totalButton_->setToolTip(tooltip);
    totalButton_->setAccessibleName(accessibleName);
    totalButton_->setAccessibleDescription(accessibleHelp);
    // Visibility is set before relayout, which reads it to decide whether the total takes any
    // room.
    totalButton_->setVisible(!text.isEmpty());
    relayout();
}

void StatusLine::showMessage(const QString &text, const QColor &color,
                             std::optional<std::chrono::milliseconds> hold)
{
    // The timer compares serials instead of being cancelled. If message 5 is followed by message 6
    // before its time is up, 5's timer finds 6 and does nothing, and only 6's own timer restores
    // the status.
    const unsigned serial = ++messageSerial_;
    messageHolds_ = hold.has_value();
    // Every message starts as not urgent. Callers that want the room set the flag after this
    // method returns and lay the row out again.
    urgent_ = false;
    saveLabel_->setWholeEnding({});
    saveLabel_->setShortenableNames({});
    saveLabel_->setToolTip({});
    saveLabel_->setText(text);
    saveLabel_->setTextColor(color);
    relayout();
    if (!hold)
        return;
    // A later message gives the label back itself when its own time ends.
    scheduler_->after(*hold, this, [this, serial] {
        if (serial == messageSerial_)
            showSaveStatus();
    });
}

void StatusLine::flashStatus(const QString &text)
{
    showMessage(text, Theme::muted(), feedback::statusFlash);
    announce();
}

void StatusLine::flashStatusError(const QString &text)
{
    showMessage(text, Theme::error(), feedback::statusFlash);
    // This has to follow showMessage, which clears the flag, and the second relayout is what lets
    // the flag take effect.
    urgent_ = true;
    relayout();
    announce();
}

void StatusLine::flashStorageNotice(const QString &text, const QStringList &names)
{
    showMessage(text, Theme::muted(), feedback::storageNotice);
    urgent_ = true;
    // Set after showMessage, which empties both the names and the tooltip.
    saveLabel_->setShortenableNames(names);
    saveLabel_->setToolTip(text);
    relayout();
    announce();
}

void StatusLine::announce()
{
    // Assistive technologies read an alert at once, as a high-priority announcement.
    QAccessibleEvent announcement(saveLabel_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void StatusLine::showConfirmation(const QString &text)
{
    // Unlike the flash methods, this raises no accessibility alert.
    showMessage(text, Theme::muted(), feedback::copyConfirmation);
}

void StatusLine::showNotice(const QString &text, const QString &instruction)
{
    showUntilStatusChanges(text, instruction, Theme::muted());
}

void StatusLine::showStatusError(const QString &text, const QString &instruction,
                                 const QString &explanation)
{
    showUntilStatusChanges(text, instruction, Theme::error(), explanation);
}

// No time is passed on, so the message does not hold the label and the next updateSaveStatus that
// finds a store replaces it. The urgent flag, ending and tooltip come after showMessage because it
// resets all three.
void StatusLine::showUntilStatusChanges(const QString &text, const QString &instruction,
                                        const QColor &color, const QString &explanation)
{
    // Inside this method the name means the message string and hides the pixel function used
    // elsewhere in the file.
    const QString whole = instruction.isEmpty() ? text : text + QLatin1Char(' ') + instruction;
    showMessage(whole, color);
    urgent_ = true;
    saveLabel_->setWholeEnding(instruction);
    saveLabel_->setToolTip(explanation);
    relayout();
    QAccessibleEvent announcement(saveLabel_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

// This uses its own label and leaves the message serial and the hold flag alone, so it neither
// ends a message nor is ended by one.
void StatusLine::showStandingWarning(const QString &text, const QString &instruction,
                                     const QString &explanation)
{
    const QString whole = text + QLatin1Char(' ') + instruction;
    warningLabel_->setText(whole);
    warningLabel_->setWholeEnding(instruction);
    // The label shows it as a paragraph that wraps instead of running across the screen.
    warningLabel_->setToolTip(explanation);
    warningLabel_->setAccessibleName(whole);
    warningLabel_->setAccessibleDescription(explanation);
    warningLabel_->show();
    relayout();
    QAccessibleEvent announcement(warningLabel_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void StatusLine::setStorageProblem(std::optional<QString> message)
{
    // Reporting the same problem again must not refresh the label, since that would wipe out a
    // message meant to stay until the status changes.
    if (message == storageProblem_)
        return;
    storageProblem_ = std::move(message);
    updateSaveStatus();
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Room is shared out in a fixed order: gear and notice, total, rates, save label, warning. Each
// step uses widths settled by the ones before it, so the steps cannot be swapped freely.
void StatusLine::relayout()
{
    const double width = this->width();
    const double labelHeight = std::ceil(QFontMetricsF(saveLabel_->font()).height());
    const double labelTop = height() - bottomInset - labelHeight;
    const double statusCentre = labelTop + labelHeight / 2;

    settingsButton_->setGeometry(whole(gearInset), whole(statusCentre - 9), 20, 18);
    double saveMinimum = std::max(saveLeading_, gearInset + 20 + statusGap);
    // isHidden tells whether the child itself was hidden, so it gives the right answer even before
    // the window is on screen, when isVisible would be false. The notice's visibility is read only
    // here, so showing or hiding it calls for a relayout.
    if (!updateNotice_->isHidden()) {
        const QSize noticeSize = updateNotice_->sizeHint();
        const double noticeLeft = gearInset + 20 + 5;
        updateNotice_->setGeometry(whole(noticeLeft),
                                   whole(statusCentre - noticeSize.height() / 2.0),
                                   noticeSize.width(), noticeSize.height());
        saveMinimum = std::max(saveMinimum, noticeLeft + noticeSize.width() + statusGap);
    }

    // The total keeps its width longest, then the rates label (centred under the editor); the save
    // label gives way first.
    const double totalRight = width - 16;
    double totalWidth = !totalButton_->isHidden() ? totalButton_->sizeHint().width() : 0;
    const double ratesHint = ratesButton_->sizeHint().width();
    // The rates label is centred, so the tighter side sets its half width. With a width of 800,
    // the centre at 500, saveMinimum 44 and a total of 120, the left offers 456 and the right 784
    // - 120 - 12 - 500 = 152, so the label may be up to 304 wide.
    const double ratesHalfRoom
        = std::max(0.0, std::min(editorCentre_ - saveMinimum,
                                 totalRight - totalWidth - statusGap - editorCentre_));
    double ratesWidth = std::min(ratesHint, 2 * ratesHalfRoom);
    // A failure the user must read takes the rates status's room when it needs it; so does a
    // standing warning, which follows the save label.
    const double saveHint = saveLabel_->sizeHint().width();
    const bool warns = !warningLabel_->isHidden();
    const double warningHint = warns ? warningLabel_->sizeHint().width() : 0;
    const double leadingHint = warns ? saveHint + statusGap + warningHint : saveHint;
    // Continuing with a rates label 150 wide, the left side has 500 - 75 - 12 - 44 = 369. An
    // urgent text that wants 400 takes the rates label's room entirely; it is never merely
    // narrowed for this.
    if ((urgent_ || warns)
        && editorCentre_ - ratesWidth / 2 - statusGap - saveMinimum < leadingHint)
        ratesWidth = 0;
    if (ratesWidth < ratesHint) {
        // Not enough room for both: the total still keeps its own.
        totalWidth = std::min(totalWidth, std::max(0.0, totalRight - saveMinimum));
    }
    const double ratesLeft = editorCentre_ - ratesWidth / 2;
    const double ratesHeight = ratesButton_->sizeHint().height();
    ratesButton_->setGeometry(whole(ratesLeft), whole(statusCentre - ratesHeight / 2),
                              whole(ratesWidth), whole(ratesHeight));
    // A hidden total is placed when it is shown (showTotal lays the line out again): measured
    // while hidden, its font would be loaded for a frame that does not show it.
    if (!totalButton_->isHidden()) {
        const double totalHeight = totalButton_->sizeHint().height();
        totalButton_->setGeometry(whole(totalRight - totalWidth),
                                  whole(statusCentre - totalHeight / 2), whole(totalWidth),
                                  whole(totalHeight));
    }

    // The save label's right limit is the nearest neighbour that has any width. In the example
    // that is 425 - 12 = 413 beside the rates label, or 784 - 120 - 12 = 652 once it has given
    // way.
    const double saveRight = ratesWidth > 0   ? ratesLeft - statusGap
                             : totalWidth > 0 ? totalRight - totalWidth - statusGap
                                              : totalRight;
    // The warning keeps room for its instruction at least; the save label has the rest first.
    const double warningMinimum
        = warns ? QFontMetricsF(warningLabel_->font())
                      .horizontalAdvance(QStringLiteral("\u2026 ") + warningLabel_->wholeEnding())
                : 0;
    // With the limit at 652 and a warning that needs at least 150, the save label may have 652 -
    // 44 - 12 - 150 = 446. In a narrow strip this goes below zero, which the next step turns into
    // no width.
    const double saveRoom
        = warns ? saveRight - saveMinimum - statusGap - warningMinimum : saveRight - saveMinimum;
    const double saveWidth = std::max(0.0, std::min(saveHint, saveRoom));
    saveLabel_->setGeometry(whole(saveMinimum), whole(labelTop), whole(saveWidth),
                            whole(labelHeight));
    if (warns) {
        // A save label without width takes no gap either, so the warning then starts right at
        // saveMinimum.
        const double warningLeft = saveMinimum + saveWidth + (saveWidth > 0 ? statusGap : 0);
        const double warningWidth = std::max(0.0, std::min(warningHint, saveRight - warningLeft));
        warningLabel_->setGeometry(whole(warningLeft), whole(labelTop), whole(warningWidth),
                                   whole(labelHeight));
    }

    // The strip runs the window's width, over the drawer's foot: between its views the pointer
    // reaches whatever lies below.
    QRegion views;
    // Hidden children are left out because their geometry may date from an earlier layout. A rates
    // label squeezed to no width adds nothing to the region.
    for (QWidget *view :
         {static_cast<QWidget *>(settingsButton_), static_cast<QWidget *>(updateNotice_),
          static_cast<QWidget *>(saveLabel_), static_cast<QWidget *>(warningLabel_),
          static_cast<QWidget *>(ratesButton_), static_cast<QWidget *>(totalButton_)})
        if (!view->isHidden())
            views += view->geometry();
    setMask(views);
}

} // namespace devev
