// Deleting a sheet in two steps, so that it can be undone: the sheet leaves the list at once and is
// kept aside, with its file untouched, until the deletion becomes final and the file goes to the
// discard function (the Trash).
#include "storage/PageLibrary.h"

#include <QFileInfo>

namespace devev {

std::optional<PageLibrary::PendingDeletion> PageLibrary::removeForUndo(const QString &id)
{
    if (pages_.size() <= 1)
        return std::nullopt;
    const auto index = indexOfPage(id);
    if (!index)
        return std::nullopt;
    finalizeDeletion();

    if (const auto found = stores_.find(id); found != stores_.end()) {
        found->second->flush();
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
    const QString id = pendingDeletion_->page.id;
    pendingDeletion_.reset();
    closedStore_.reset();
    // A hand-edited index can list one identifier twice; the file then still belongs to a sheet.
    const QString file = pageFile(id);
    if (!indexOfPage(id) && QFileInfo::exists(file) && discard_ && sheetsFolderInside())
        discard_(file);
    save();
}

} // namespace devev
