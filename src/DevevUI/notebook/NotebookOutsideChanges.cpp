// The open sheet's file changed by another program: the editor takes the file's text as a step of
// its own, which Undo takes back, so that nothing the user saw is gone for good.
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "notebook/NotebookController.h"
#include "notebook/SheetText.h"
#include "storage/NoteStore.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>

namespace devev {

const QString &NotebookController::outsideChangeActionName()
{
    static const QString name = QStringLiteral("Change by Another Program");
    return name;
}

const QString &NotebookController::outsideChangeNotice()
{
    static const QString text = QStringLiteral("Changed by another program.");
    return text;
}

QString NotebookController::outsideChangeInstruction()
{
    return keys::name(commandRow(u"undo")->keys.first()) + QStringLiteral(" takes it back.");
}

void NotebookController::takeChangesFromDisk()
{
    // The next change starts from the whole of the last.
    finishOutsideChange();
    // A file replaced by a rename is no longer the one watched.
    watchSheetFile();
    const bool wasReadOnly = notes_->status().kind == NoteStore::Status::Kind::readOnly;
    const auto text = notes_->takeChangedText();
    if (!text)
        return;
    const bool readOnly = notes_->status().kind == NoteStore::Status::Kind::readOnly;
    // The editor's text and its history are the user's last word on the sheet until the file
    // reads as a sheet again.
    const bool editorHoldsLastText = !wasReadOnly || keptThroughUnreadableFile_;
    // A file that cannot be read may be one that another program is still writing (cut inside a
    // character): there is nothing to take yet. The editor keeps its text and history, taking no
    // typing while the store takes none.
    if (readOnly && notes_->fileUnreadable() && editorHoldsLastText) {
        keptThroughUnreadableFile_ = true;
        statusLine().updateSaveStatus();
        return;
    }
    const QString shown = SheetText::readingForm(*text);
    // The editor's own text back (the sheet's file can take it again): nothing to take, and the
    // history stays.
    if (!readOnly && shown == textView_->text()) {
        keptThroughUnreadableFile_ = false;
        followStoreAccess();
        statusLine().updateSaveStatus();
        return;
    }
    if (!readOnly && editorHoldsLastText && adoptOutsideText(shown)) {
        keptThroughUnreadableFile_ = false;
        statusLine().updateSaveStatus();
        statusLine().showNotice(outsideChangeNotice(), outsideChangeInstruction());
        return;
    }
    // A text the sheet could not take edits of, before or after, is no step to go back to: the
    // editor shows what the file now is.
    const qsizetype caret = textView_->selectedRange().location;
    undo_.removeSheetActions();
    showText(shown);
    followStoreAccess();
    statusLine().updateSaveStatus();
    textView_->setSelectedRange({std::min(caret, textView_->text().size()), 0});
}

bool NotebookController::adoptOutsideText(const QString &text)
{
    const QString &before = textView_->text();
    const qsizetype caret = textView_->selectedRange().location;
    const SheetText::Change change = SheetText::difference(before, text, caret);
    if (change.removed.isEmpty() && change.inserted.isEmpty())
        return true;
    // The caret keeps its place in the text around the change.
    qsizetype caretAfter = caret;
    if (caret > change.position + change.removed.size())
        caretAfter += change.inserted.size() - change.removed.size();
    else if (caret > change.position)
        caretAfter = change.position + change.inserted.size();
    if (change.inserted.count(QLatin1Char('\n')) <= outsideChangePieceLines_) {
        adoptingOutsideText_ = true;
        const bool done = textView_->replaceCharacters({change.position, change.removed.size()},
                                                       change.inserted, {caretAfter, 0},
                                                       outsideChangeActionName());
        adoptingOutsideText_ = false;
        return done;
    }
    // Many lines: in pieces, the first now.
    if (textView_->isReadOnly())
        return false;
    adoption_ = Adoption{change,
                         {caret, 0},
                         {caretAfter, 0},
                         0,
                         textView_->lineOfPosition(change.position),
                         change.removed.count(QLatin1Char('\n')),
                         0};
    adoptingOutsideText_ = true;
    // An edit under way, as typing is: the clock catches up once it is in (recalc).
    clockCatchUp_->stop();
    qApp->installEventFilter(this);
    putNextPiece();
    return true;
}

void NotebookController::makePieceTimer()
{
    pieceTimer_ = scheduler_->timer([this] {
        if (adoption_)
            putNextPiece();
    });
}

void NotebookController::putNextPiece()
{
    Adoption &adoption = *adoption_;
    const QString &inserted = adoption.change.inserted;
    // Whole lines: a piece ends after a line break, never inside a character.
    qsizetype end = adoption.done;
    for (qsizetype line = 0; line < outsideChangePieceLines_ && end < inserted.size(); ++line) {
        const qsizetype lineBreak = inserted.indexOf(QLatin1Char('\n'), end);
        end = lineBreak < 0 ? inserted.size() : lineBreak + 1;
    }
    const qsizetype position = adoption.change.position;
    const NotebookTextView::TextRange range
        = adoption.done == 0 ? NotebookTextView::TextRange{position, adoption.change.removed.size()}
                             : NotebookTextView::TextRange{position + adoption.done, 0};
    // Meanwhile a caret in or after the change stands at the end of what is in.
    const qsizetype caret
        = adoption.before.location <= position ? adoption.before.location : position + end;
    const QStringView piece = QStringView(inserted).mid(adoption.done, end - adoption.done);
    const bool put = textView_->replaceUnrecorded(range, piece.toString(), {caret, 0});
    adoption.done = end;
    adoption.insertedLines += piece.count(QLatin1Char('\n'));
    if (put && end < inserted.size()) {
        // The answers below the change follow their lines down.
        textView_->overlay().redraw();
        pieceTimer_->start(std::chrono::milliseconds(1));
        return;
    }
    const Adoption whole = std::move(adoption);
    adoption_.reset();
    pieceTimer_->stop();
    qApp->removeEventFilter(this);
    // A text changed under the pieces (nothing should) keeps what it holds, as no step.
    if (put) {
        textView_->recordReplacement(whole.change, whole.before, whole.after,
                                     outsideChangeActionName());
        textView_->setSelectedRange(whole.after);
    }
    adoptingOutsideText_ = false;
    recalc();
}

std::optional<std::int64_t> NotebookController::evaluatedLine(std::int64_t line) const
{
    if (!adoption_ || adoption_->done == 0 || line < adoption_->firstLine)
        return line;
    const std::int64_t lastTouched = adoption_->firstLine + adoption_->insertedLines;
    if (line <= lastTouched)
        return std::nullopt;
    return line - adoption_->insertedLines + adoption_->removedLines;
}

void NotebookController::finishOutsideChange()
{
    while (adoption_)
        putNextPiece();
}

bool NotebookController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop:
        finishOutsideChange();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace devev
