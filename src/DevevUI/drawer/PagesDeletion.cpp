// Deleting a sheet from the drawer: at once in the list, undoable for a few seconds from the undo
// bar or the Undo command, final when the bar's time runs out, when another sheet is deleted or at
// quit.
#include "drawer/DrawerViews.h"
#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"

#include <QAccessible>
#include <QEvent>

namespace devev {

namespace {

// Tells when the editor moves or changes size, so that the undo bar follows it.
class GeometryWatcher : public QObject
{
    Q_OBJECT

public:
    GeometryWatcher(QWidget *watched, QObject *parent, std::function<void()> onChange)
        : QObject(parent)
        , onChange_(std::move(onChange))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            onChange_();
        return false;
    }

private:
    std::function<void()> onChange_;
};

} // namespace

void PagesController::buildUndoBar()
{
    auto *bar = new UndoDeleteBar(notebook_.rootView());
    undoBar_ = bar;
    bar->hide();
    connect(bar->undoButton(), &QAbstractButton::clicked, this, [this] { undoDelete(); });
    // Placed when shown and while shown: measuring it loads two fonts that the window's first
    // frame does not otherwise need.
    new GeometryWatcher(notebook_.textView(), bar, [this] {
        if (isUndoBarShown())
            placeUndoBar();
    });
}

// Centred on the editor, its bottom 10 above the editor's bottom.
void PagesController::placeUndoBar()
{
    QWidget *editor = notebook_.textView();
    if (!undoBar_ || !editor)
        return;
    const QSize size = undoBar_->sizeHint();
    const QRect area = editor->geometry();
    undoBar_->setGeometry(area.center().x() - size.width() / 2,
                          area.bottom() + 1 - 10 - size.height(), size.width(), size.height());
    undoBar_->raise();
}

bool PagesController::isUndoBarShown() const
{
    return undoBar_ && !undoBar_->isHidden();
}

void PagesController::setUndoBarShown(bool shown)
{
    if (!undoBar_ || isUndoBarShown() == shown)
        return;
    if (shown)
        placeUndoBar();
    undoBar_->setVisible(shown);
    emit undoBarShownChanged(shown);
}

void PagesController::deleteSelected(const QAction *sender)
{
    const auto target = targetPage(sender);
    if (!target || library_.pages().size() <= 1) {
        beep();
        return;
    }
    flushOpenSheet();
    undoTimer_.stop();
    // An earlier deletion is about to become final: its undo goes.
    if (library_.pendingDeletion())
        notebook_.undo().removeActions(this);
    const auto deletion = library_.removeForUndo(target->id);
    if (!deletion) {
        beep();
        return;
    }
    reload(true);
    if (deletion->wasSelected)
        openSelectedSheet();

    const QString deletedID = deletion->page.id;
    QPointer<PagesController> self(this);
    UndoHistory::Action action;
    action.name = QStringLiteral("Delete Sheet");
    action.target = this;
    action.undo = [self, deletedID] {
        // The bar and the library change after the undo step has finished.
        QMetaObject::invokeMethod(
            self.data(),
            [self, deletedID] {
                if (self && self->library_.pendingDeletion()
                    && self->library_.pendingDeletion()->page.id == deletedID)
                    self->undoDelete();
            },
            Qt::QueuedConnection);
    };
    notebook_.undo().registerAction(std::move(action));
    showUndoBar();
}

void PagesController::showUndoBar()
{
    setUndoBarShown(true);
    undoTimer_.start(static_cast<int>(undoBarDuration() * 1000));
    QWidget *announcer = notebook_.rootView() && notebook_.rootView()->window()
                             ? notebook_.rootView()->window()
                             : static_cast<QWidget *>(undoBar_);
    QAccessibleEvent announcement(announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
    undoBar_->setAccessibleDescription(deletedAnnouncement());
}

void PagesController::undoDelete()
{
    undoTimer_.stop();
    if (library_.pendingDeletion() && !notebook_.undo().isUndoing())
        notebook_.undo().removeActions(this);
    setUndoBarShown(false);
    const auto restored = library_.undoDeletion();
    if (!restored)
        return;
    reload(true);
    if (library_.selectedID() == restored->id)
        openSelectedSheet();
}

void PagesController::finalizePendingDeletion()
{
    undoTimer_.stop();
    if (library_.pendingDeletion() && !notebook_.undo().isUndoing())
        notebook_.undo().removeActions(this);
    setUndoBarShown(false);
    library_.finalizeDeletion();
}

} // namespace devev

#include "PagesDeletion.moc"
