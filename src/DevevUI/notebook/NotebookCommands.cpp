// The notebook's commands on the sheet's text and its answers: a click on an answer inserts a
// reference to its line, Alt+click copies it, Copy takes summary rows by value, "Copy All Results"
// copies the sheet with its answers, lines move up and down, "line" is typed for a reference and
// the editor's font grows and shrinks. Text changes go through the editor as one named undo step.

#include "Engine.h"
#include "chrome/StatusButton.h"
#include "commands/CommandSet.h"
#include "notebook/AnswerCopy.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/FindBar.h"
#include "notebook/LineEdits.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace devev {

namespace {

std::u16string_view utf16View(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()),
            static_cast<std::size_t>(text.size())};
}

} // namespace

void NotebookController::connectAnswerActions()
{
    beep = platform::systemBeep;
    pasteboard_ = std::make_shared<platform::SystemPasteboard>();
    scheduler_ = std::make_shared<platform::QtScheduler>();
    textView_->setPasteboard(pasteboard_);
    textView_->setScheduler(scheduler_);
    statusLine().setScheduler(scheduler_);

    QPointer<NotebookController> self(this);
    textView_->onResultClick = [self](std::int64_t line) {
        if (self)
            self->insertReference(line);
    };
    textView_->onResultCopy = [self](std::int64_t line) {
        if (self)
            self->copyResult(line);
    };
    textView_->onCopySelection = [self](NotebookTextView::TextRange range) {
        return self && self->copySummaryValue(range);
    };
    textView_->onContextMenu = [self](QMenu &menu) {
        if (self)
            self->extendContextMenu(menu);
    };
    buildSelectionBar();
}

void NotebookController::setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard)
{
    if (!pasteboard)
        return;
    pasteboard_ = std::move(pasteboard);
    textView_->setPasteboard(pasteboard_);
}

void NotebookController::setScheduler(std::shared_ptr<platform::Scheduler> scheduler)
{
    if (!scheduler)
        return;
    scheduler_ = std::move(scheduler);
    textView_->setScheduler(scheduler_);
    statusLine().setScheduler(scheduler_);
}

void NotebookController::installCommands(CommandSet &commands)
{
    QPointer<NotebookController> self(this);
    auto run = [self](void (NotebookController::*command)()) {
        return [self, command] {
            if (self)
                ((*self).*command)();
        };
    };
    commands.setHandler(u"copyAllResults", run(&NotebookController::copyAllResults));
    commands.setValidator(u"copyAllResults",
                          [self](QAction &) { return self && self->allResultsText().has_value(); });
    commands.setHandler(u"moveLineUp", run(&NotebookController::moveLineUp));
    commands.setHandler(u"moveLineDown", run(&NotebookController::moveLineDown));
    commands.setHandler(u"insertLineReference", run(&NotebookController::insertLineReference));
    commands.setHandler(u"biggerFont", run(&NotebookController::biggerFont));
    commands.setHandler(u"smallerFont", run(&NotebookController::smallerFont));
    commands.setHandler(u"resetFont", run(&NotebookController::resetFont));
    commands.setHandler(u"refreshRates", run(&NotebookController::refreshRates));
    // Find… searches the sheet while the editor has the focus.
    commands.setHandler(u"performFindPanelAction", [self] {
        if (self && self->shell_)
            self->shell_->findBar()->open();
    });
    commands.setValidator(u"performFindPanelAction",
                          [self](QAction &) { return self && self->editorHasFocus(); });
    commands.setHandler(u"toggleDrawer", [self] {
        if (self && self->shell_ && self->shell_->hasDrawer())
            self->shell_->toggleDrawer();
    });
    commands.setValidator(u"toggleDrawer", [self](QAction &action) {
        if (!self || !self->shell_)
            return false;
        action.setText(self->shell_->isDrawerOpen() ? QStringLiteral("Close the Drawer")
                                                    : QStringLiteral("Open the Drawer"));
        return self->shell_->hasDrawer();
    });
}

bool NotebookController::editorHasFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == textView_ || textView_->isAncestorOf(focus));
}

void NotebookController::showCopyConfirmation(const QString &text)
{
    statusLine().showConfirmation(text);
}

bool NotebookController::applyEdit(NotebookTextView::TextRange range, const QString &replacement,
                                   NotebookTextView::TextRange selectionAfter,
                                   const QString &actionName)
{
    // An edit the editor would refuse from the keyboard is refused here too.
    if (textView_->isReadOnly() || textView_->hasMarkedText())
        return false;
    return textView_->replaceCharacters(range, replacement, selectionAfter, actionName);
}

void NotebookController::insertReference(std::int64_t line)
{
    if (line < 0 || line >= static_cast<std::int64_t>(results_.outcomes().size())
        || !results_.outcomes()[static_cast<std::size_t>(line)].isValue())
        return;
    const QString &text = textView_->text();
    const NotebookTextView::TextRange selection = textView_->selectedRange();
    const ReferenceInsertion::Edit edit = ReferenceInsertion::edit(
        utf16View(text),
        {static_cast<std::size_t>(selection.location), static_cast<std::size_t>(selection.length)},
        static_cast<std::size_t>(line));
    const QString replacement = QString::fromStdU16String(edit.replacement);
    const NotebookTextView::TextRange range{static_cast<qsizetype>(edit.range.location),
                                            static_cast<qsizetype>(edit.range.length)};
    const NotebookTextView::TextRange after{static_cast<qsizetype>(edit.selectionAfter.location),
                                            static_cast<qsizetype>(edit.selectionAfter.length)};
    if (!applyEdit(range, replacement, after, QStringLiteral("Insert Reference")))
        return;
    textView_->setFocus();
    textView_->scrollRangeToVisible({range.location, replacement.size()});
}

void NotebookController::copyResult(std::int64_t line)
{
    const auto answer = answercopy::copyableAnswer(results_.displayed(), line);
    if (!answer)
        return;
    if (!pasteboard_->writeText(*answer)) {
        beep();
        return;
    }
    showCopyConfirmation(QStringLiteral("Copied ") + *answer);
}

bool NotebookController::copySummaryValue(NotebookTextView::TextRange range)
{
    const auto copy
        = answercopy::selectionWithSummaryValues(textView_->text(), range, results_.displayed());
    if (!copy || !pasteboard_->writeText(copy->text))
        return false;
    showCopyConfirmation(copy->status);
    return true;
}

std::optional<QString> NotebookController::allResultsText() const
{
    return answercopy::allResultsText(textView_->text(), results_.outcomes(), results_.displayed());
}

void NotebookController::copyAllResults()
{
    const auto text = allResultsText();
    if (!text)
        return;
    if (!pasteboard_->writeText(*text)) {
        beep();
        return;
    }
    showCopyConfirmation(QStringLiteral("Copied All Results"));
}

void NotebookController::moveLines(bool up)
{
    const auto edit = lineedits::moveLines(textView_->text(), textView_->selectedRange(), up);
    if (!edit)
        return;
    applyEdit(edit->range, edit->replacement, edit->selectionAfter,
              up ? QStringLiteral("Move Line Up") : QStringLiteral("Move Line Down"));
    textView_->ensureCursorVisible();
}

void NotebookController::insertLineReference()
{
    const auto edit = lineedits::lineReference(textView_->text(), textView_->selectedRange());
    applyEdit(edit.range, edit.replacement, edit.selectionAfter,
              QStringLiteral("Insert Line Reference"));
    textView_->ensureCursorVisible();
}

void NotebookController::biggerFont()
{
    prefs_->setFontSize(prefs_->fontSize() + 1);
}

void NotebookController::smallerFont()
{
    prefs_->setFontSize(prefs_->fontSize() - 1);
}

void NotebookController::resetFont()
{
    prefs_->setFontSize(Preferences::defaultFontSize);
}

void NotebookController::extendContextMenu(QMenu &menu)
{
    QAction *copyItem = nullptr;
    for (QAction *item : menu.actions()) {
        if (item->objectName() == QLatin1String("copyAllResults"))
            return;
        if (!copyItem && item->objectName() == QLatin1String("edit-copy"))
            copyItem = item;
    }
    if (!copyAllResultsItem_) {
        // Made once: menus come and go, the item stays. Unlike the Edit menu's it shows no key.
        copyAllResultsItem_ = new QAction(QStringLiteral("Copy All Results"), this);
        copyAllResultsItem_->setObjectName(QStringLiteral("copyAllResults"));
        connect(copyAllResultsItem_, &QAction::triggered, this, [this] { copyAllResults(); });
    }
    QAction *item = copyAllResultsItem_;
    item->setEnabled(allResultsText().has_value());
    const QList<QAction *> items = menu.actions();
    const qsizetype copyAt = items.indexOf(copyItem);
    QAction *before = copyItem && copyAt + 1 < items.size() ? items[copyAt + 1] : nullptr;
    menu.insertAction(before, item);
}

} // namespace devev
