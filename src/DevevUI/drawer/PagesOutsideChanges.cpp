// Another program writing the index while the drawer shows it (a sync tool, a second computer's
// change arriving): the change is taken in about a second later at the latest, the list follows,
// and the notebook stays on a sheet the list holds.
#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"

#include <algorithm>

#include <QFileInfo>
#include <QTimer>

namespace devev {

void PagesController::watchIndex()
{
    indexWatch_ = new SheetFileWatch(this);
    indexWatch_->watch(library_.directory() + QStringLiteral("/pages.json"));
    connect(indexWatch_, &SheetFileWatch::changed, this,
            &PagesController::takeInIndexWrittenElsewhere);
    QPointer<PagesController> self(this);
    library_.onListChangedElsewhere = [self] {
        // Told in the middle of the library's own work (a save): the list follows after it.
        if (!self || self->followPending_)
            return;
        self->followPending_ = true;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->followChangesMadeElsewhere();
            },
            Qt::QueuedConnection);
    };
}

void PagesController::takeInIndexWrittenElsewhere()
{
    // The index may be a new file now (renamed into place), which the watch must follow.
    indexWatch_->watch(library_.directory() + QStringLiteral("/pages.json"));
    library_.takeInIndexWrittenElsewhere();
}

void PagesController::followChangesMadeElsewhere()
{
    // A rename or a drag in progress keeps its rows: the list follows once it ends.
    if (editing_ || sheetDragInProgress_) {
        QTimer::singleShot(250, this, [this] { followChangesMadeElsewhere(); });
        return;
    }
    followPending_ = false;
    const QString openID = QFileInfo(notebook_.notes().path()).completeBaseName();
    const auto &pages = library_.pages();
    const bool openListed
        = std::any_of(pages.begin(), pages.end(),
                      [&](const PageLibrary::Page &page) { return page.id == openID; });
    if (openListed && library_.selectedID() != openID)
        library_.select(openID);
    reload(false);
    if (!openListed)
        openSelectedSheet();
}

} // namespace devev
