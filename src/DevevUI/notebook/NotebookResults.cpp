#include "chrome/StatusButton.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/NotebookController.h"
#include "rates/RatesService.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <QAccessible>
#include <QTimer>

namespace devev {

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The settings that change answers (not their layout).
std::vector<std::int64_t> answerSettingsOf(const Preferences &prefs)
{
    return {prefs.maxDecimals(), prefs.currencyDecimals(), prefs.cryptoDecimals(),
            prefs.inchFractions(), prefs.emBasePixels()};
}

std::u16string_view utf16View(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()),
            static_cast<std::size_t>(text.size())};
}

} // namespace

EvalContext NotebookController::context() const
{
    return EvalContext(calendar_, now(), rates_->table(), rates_->crypto(),
                       static_cast<double>(prefs_->emBasePixels()), monthFirstDates_);
}

ResultFormatter NotebookController::formatter() const
{
    return ResultFormatter(prefs_->maxDecimals(), prefs_->currencyDecimals(),
                           prefs_->cryptoDecimals(), prefs_->inchFractions(), locale_, calendar_,
                           dateFormatters_);
}

void NotebookController::recalc()
{
    answerSettings_ = answerSettingsOf(*prefs_);
    DocumentEvaluator evaluator(context());
    outcomes_ = evaluator.evaluate(utf16View(textView_->text()));
    applyHighlights();
    refreshResults();
    updateTotal(evaluator.grandTotals(outcomes_));
    updateSelectionBar();
}

std::int64_t NotebookController::caretLine() const
{
    const QString &text = textView_->text();
    const NotebookTextView::TextRange selection = textView_->selectedRange();
    return SheetText::lineOfPosition(text, selection.end());
}

void NotebookController::refreshResults()
{
    const ResultFormatter format = formatter();
    const std::int64_t caret = caretLine();
    std::map<std::int64_t, NotebookTextView::ResultItem> items;
    std::map<std::int64_t, QString> displayed;
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        const LineOutcome &outcome = outcomes_[i];
        const auto line = static_cast<std::int64_t>(i);
        if (outcome.kind == LineOutcome::Kind::value && outcome.value) {
            QString text = fromUtf8(format.format(*outcome.value));
            items[line] = {text, false};
            displayed[line] = std::move(text);
        } else if (outcome.kind == LineOutcome::Kind::error) {
            // A line still being typed shows no error until the caret leaves it.
            if (outcome.incomplete && line == caret)
                continue;
            const QString message
                = outcome.message ? fromUtf8(*outcome.message) : QStringLiteral("Error");
            items[line] = {message, true};
            displayed[line] = QStringLiteral("\u26A0 ") + message;
        }
    }
    displayed_ = std::move(displayed);
    textView_->overlay().setItems(std::move(items));
}

void NotebookController::applyHighlights()
{
    // An input method's composition keeps its own look until it is committed.
    if (textView_->hasMarkedText())
        return;
    const auto textLength = static_cast<std::int64_t>(textView_->text().size());
    std::vector<std::vector<NotebookTextView::Span>> spans(outcomes_.size());
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        const LineOutcome &outcome = outcomes_[i];
        const std::int64_t lineStart = outcome.range.location;
        for (const Highlight &highlight : outcome.highlights) {
            if (highlight.range.location + highlight.range.length > textLength)
                continue;
            spans[i].push_back({static_cast<int>(highlight.range.location - lineStart),
                                static_cast<int>(highlight.range.length), highlight.role});
        }
    }
    textView_->setLineColors(spans);
    textView_->setCurrentCharFormat(QTextCharFormat());
}

void NotebookController::updateTotal(std::vector<Quantity> totals)
{
    totalGroups_ = std::move(totals);
    const ResultFormatter format = formatter();
    totalByUnit_.clear();
    for (const Quantity &total : totalGroups_)
        totalByUnit_.append(fromUtf8(format.format(total)));

    QColor color = Theme::result();
    QString tooltip = totalTooltip();
    QString accessibleName;
    QString accessibleHelp = QStringLiteral("Copies the total");
    if (totalByUnit_.isEmpty()) {
        totalText_.clear();
    } else if (totalByUnit_.size() == 1) {
        totalText_ = QStringLiteral("Total ") + totalByUnit_.front();
        accessibleName = totalText_;
    } else {
        totalText_ = mixedUnitsText();
        color = Theme::muted();
        QStringList lines;
        for (const QString &total : totalByUnit_)
            lines.append(QStringLiteral("  ") + total);
        tooltip = totalByUnitTitle() + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))
                  + QStringLiteral("\nClick to copy one.");
        accessibleName = QStringLiteral("Mixed Units. Total by Unit: ")
                         + totalByUnit_.join(QStringLiteral(", "));
        accessibleHelp = QStringLiteral("Shows the total for each unit");
    }
    totalButton_->setTitle(totalText_, Theme::monospacedDigitFont(12, QFont::Medium), color);
    totalButton_->setToolTip(tooltip);
    totalButton_->setAccessibleName(accessibleName);
    totalButton_->setAccessibleDescription(accessibleHelp);
    totalButton_->setVisible(!totalText_.isEmpty());
    relayout();
    refreshTotalPopover();
}

void NotebookController::updateSaveLabel()
{
    const NoteStore::Status &status = notes_->status();
    const bool failure = status.kind == NoteStore::Status::Kind::failed
                         || status.kind == NoteStore::Status::Kind::readOnly;
    const bool libraryFailure = !failure && storageProblem_;
    saveLabel_->setText(libraryFailure ? *storageProblem_ : notes_->statusText());
    saveLabel_->setTextColor(failure || libraryFailure ? Theme::error() : Theme::muted());
    relayout();
}

void NotebookController::showStatusError(const QString &text)
{
    saveLabel_->setText(text);
    saveLabel_->setTextColor(Theme::error());
    relayout();
    QAccessibleEvent announcement(saveLabel_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void NotebookController::setStorageProblem(std::optional<QString> message)
{
    if (message == storageProblem_)
        return;
    storageProblem_ = std::move(message);
    updateSaveLabel();
}

void NotebookController::updateRatesLabel()
{
    const QString status = fromUtf8(rates_->shortStatus());
    const bool failed = rates_->state().kind == RatesService::State::Kind::failed;
    ratesButton_->setTitle(status, Theme::systemFont(11),
                           failed ? Theme::withAlpha(Theme::error(), 0.85) : Theme::muted());
    ratesButton_->setToolTip(fromUtf8(rates_->tooltip()));
    const bool refreshing = rates_->state().kind == RatesService::State::Kind::refreshing
                            || rates_->cryptoState().kind == RatesService::State::Kind::refreshing;
    ratesButton_->setEnabled(!refreshing);
    ratesButton_->setAccessibleName(status + QStringLiteral(". Click to refresh."));
    relayout();
}

void NotebookController::flashStatus(const QString &text)
{
    saveLabel_->setText(text);
    saveLabel_->setTextColor(Theme::muted());
    relayout();
    // Assistive technologies read an alert at once, as a high-priority announcement.
    QAccessibleEvent announcement(saveLabel_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
    QPointer<NotebookController> self(this);
    QTimer::singleShot(feedback::statusFlash, this, [self, text] {
        if (self && self->saveLabel_->text() == text)
            self->updateSaveLabel();
    });
}

void NotebookController::applyPreferences()
{
    const double size = prefs_->fontSize();
    if (size != textView_->lineGeometry().fontSize()) {
        const NotebookTextView::TextRange selection = textView_->selectedRange();
        textView_->setFontSize(size);
        textView_->setSelectedRange(selection);
    }
    const std::optional<double> fraction = prefs_->resultsFraction();
    if (!textView_->overlay().isDraggingDivider()
        && textView_->lineGeometry().resultsFraction() != fraction)
        textView_->setResultsFraction(fraction);
    // Layout settings (the drawer's width while its edge is dragged, the answers column) change no
    // answer; evaluating a long sheet for each of them would make those drags stutter.
    if (answerSettingsOf(*prefs_) != answerSettings_)
        recalc();
}

void NotebookController::textViewDidChangeSelection()
{
    updateSelectionBar();
    const std::int64_t caret = caretLine();
    if (caret == lastCaretLine_)
        return;
    lastCaretLine_ = caret;
    refreshResults();
}

} // namespace devev
