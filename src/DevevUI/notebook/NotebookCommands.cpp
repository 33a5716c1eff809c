// The notebook's part of the window's commands: the answer and line commands, the font size, the
// rates, Find… and the drawer's toggle.

#include "commands/CommandSet.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookController.h"
#include "platform/Scheduler.h"

#include <QAction>
#include <QApplication>

namespace devev {

void NotebookController::setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard)
{
    answers_->setPasteboard(std::move(pasteboard));
}

// Replaces the scheduler the constructor set up: both timers are made again on the new one, then
// the views and the file watch are handed it. A null scheduler changes nothing.
void NotebookController::setScheduler(std::shared_ptr<platform::Scheduler> scheduler)
{
    if (!scheduler)
        return;
    // The timer goes before the scheduler it runs on.
    clockCatchUp_.reset();
    // Resetting the piece timer drops its pending shot, so whether an adoption is under way
    // decides if the new timer must be started; otherwise the remaining pieces would have nothing
    // to bring them in.
    const bool pieceDue = adoption_.has_value();
    pieceTimer_.reset();
    scheduler_ = std::move(scheduler);
    makeClockCatchUp();
    makePieceTimer();
    if (pieceDue)
        pieceTimer_->start(std::chrono::milliseconds(1));
    textView_->overlay().setScheduler(scheduler_);
    statusLine().setScheduler(scheduler_);
    fileWatch_->setScheduler(scheduler_);
}

void NotebookController::installCommands(CommandSet &commands)
{
    // The handlers may be called after this controller is gone: each checks the weak pointer
    // first, and the validators then answer false.
    QPointer<NotebookController> self(this);
    // Wraps an AnswerCommands method as a handler; the inner lambda copies the pointer and the
    // method, so it outlives this function.
    auto run = [self](void (AnswerCommands::*command)()) {
        return [self, command] {
            if (self)
                ((*self->answers_).*command)();
        };
    };
    commands.setHandler(u"copyAllResults", run(&AnswerCommands::copyAllResults));
    commands.setValidator(u"copyAllResults",
                          [self](QAction &) { return self && self->answers_->hasResultsToCopy(); });
    commands.setHandler(u"moveLineUp", run(&AnswerCommands::moveLineUp));
    commands.setHandler(u"moveLineDown", run(&AnswerCommands::moveLineDown));
    commands.setHandler(u"insertLineReference", run(&AnswerCommands::insertLineReference));
    commands.setHandler(u"biggerFont", run(&AnswerCommands::biggerFont));
    commands.setHandler(u"smallerFont", run(&AnswerCommands::smallerFont));
    commands.setHandler(u"resetFont", run(&AnswerCommands::resetFont));
    commands.setHandler(u"refreshRates", [self] {
        if (self)
            self->refreshRates();
    });
    // Find… searches the sheet while the editor has the focus.
    commands.setHandler(u"performFindPanelAction", [self] {
        // The window may delete the views before the controller, so the shell is checked
        // separately.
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
        // Validating also refreshes the title, so it follows the drawer's open state.
        action.setText(DrawerHost::drawerTitle(self->shell_->isDrawerOpen()));
        return self->shell_->hasDrawer();
    });
}

bool NotebookController::editorHasFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf() is false for the widget itself, hence the separate comparison; focus on a
    // child of the editor counts too.
    return focus && (focus == textView_ || textView_->isAncestorOf(focus));
}

} // namespace devev
