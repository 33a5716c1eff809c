// Deleting a sheet in two steps, so that it can be undone: the sheet leaves the list at once and is
// kept aside, with its file untouched, until the deletion becomes final and the file goes to the
// discard function (the Trash).
#include "platform/Files.h"
#include "platform/Folder.h"
#include "storage/PageLibrary.h"

#include <cerrno>

#include <QFileInfo>

namespace devev {

std::optional<PageLibrary::PendingDeletion> PageLibrary::removeForUndo(const QString &id)
{
    if (pages_.size() <= 1 || !indexOfPage(id))
        return std::nullopt;
    finalizeDeletion();
    if (const auto found = stores_.find(id); found != stores_.end())
        found->second->flush();
    // Both may have changed the list: the index written as the earlier deletion became final takes
    // in what another program wrote there first, and the text's write may keep another program's
    // version as a sheet of its own. The sheet is looked for again.
    const auto index = indexOfPage(id);
    if (!index || pages_.size() <= 1)
        return std::nullopt;
    if (const auto found = stores_.find(id); found != stores_.end()) {
        // The window may still hold the store for a moment; closed, it can no longer write a file
        // that is about to go to the Trash.
        found->second->close();
        closedStore_ = found->second;
        stores_.erase(found);
    }

    const bool wasSelected = selectedID_ == id;
    PendingDeletion deletion{pages_[*index], *index, wasSelected};
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(*index));
    if (wasSelected)
        selectedID_ = pages_[std::min(*index, pages_.size() - 1)].id;
    pendingDeletion_ = deletion;
    removedPages_.insert(deletion.page.id);
    save();
    return deletion;
}

std::optional<PageLibrary::Page> PageLibrary::undoDeletion()
{
    if (!pendingDeletion_)
        return std::nullopt;
    PendingDeletion deletion = std::move(*pendingDeletion_);
    pendingDeletion_.reset();

    Page page = std::move(deletion.page);
    removedPages_.erase(page.id);
    if (!hasGroup(page.group))
        page.group.reset();
    const std::size_t at = std::min(deletion.index, pages_.size());
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(at), page);
    if (deletion.wasSelected)
        selectedID_ = page.id;

    if (closedStore_) {
        if (stores_.try_emplace(page.id, closedStore_).second)
            closedStore_->reopen();
        closedStore_.reset();
    }
    save();
    return page;
}

void PageLibrary::finalizeDeletion()
{
    if (!pendingDeletion_)
        return;
    const Page page = pendingDeletion_->page;
    pendingDeletion_.reset();
    closedStore_.reset();
    // A hand-edited index can list one identifier twice; the file then still belongs to a sheet.
    std::optional<QString> kept;
    if (!indexOfPage(page.id))
        kept = discardFile(page.id);
    save();
    if (kept && onDeletedFileKept)
        onDeletedFileKept(page.name, *kept);
}

void PageLibrary::finishDiscards()
{
    if (undiscarded_.empty() || !sheetsFolder())
        return;
    std::optional<QString> kept;
    for (const QString &id : std::exchange(undiscarded_, {})) {
        if (indexOfPage(id) || (pendingDeletion_ && pendingDeletion_->page.id == id))
            continue;
        if (auto folder = discardFile(id))
            kept = std::move(folder);
    }
    if (kept && onDeletedFileKept)
        onDeletedFileKept(QString(), *kept);
}

QString PageLibrary::deletedFolder() const
{
    return directory_ + QStringLiteral("/deleted");
}

std::optional<QString> PageLibrary::discardFile(const QString &id)
{
    return discardFile(id, sheetFileName(id));
}

std::optional<QString> PageLibrary::discardFile(const QString &id, const QString &fileName)
{
    // Nothing is removed or moved through a sheets folder that is not a real folder inside the
    // data folder; the folder is held for the whole act.
    const auto pages = sheetsFolder();
    if (!pages) {
        // The sheets folder is away (another program put something else in its place): the
        // deletion stays to be made once it is back, and the index keeps saying so.
        if (!pagesLeadOut_ && fileName == sheetFileName(id))
            undiscarded_.insert(id);
        return std::nullopt;
    }
    if (!pages->has(fileName) || !discard_)
        return std::nullopt;
    discard_(*pages, fileName);
    if (!pages->has(fileName))
        return std::nullopt;
    // The Trash refused it (no Trash on the data folder's volume, or none the user may make). Left
    // in "pages" it would be listed again at the next start; the folder of deleted files is one no
    // start lists sheets from. Only a real folder takes it, never one a link leads out to.
    const auto deleted = data_->folder(QStringLiteral("deleted"), true);
    if (!deleted)
        return pagesFolder();
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString name = attempt == 1 ? id : id + QLatin1Char('-') + QString::number(attempt);
        const int moved = pages->moveTo(fileName, *deleted, name + QStringLiteral(".txt"));
        if (moved == EEXIST)
            continue;
        return moved == 0 ? deletedFolder() : pagesFolder();
    }
    return pagesFolder();
}

} // namespace devev
