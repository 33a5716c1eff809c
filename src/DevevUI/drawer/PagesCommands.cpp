// The drawer's commands that change the library: new sheets and folders, renaming in place,
// folders opened and closed, duplicates, pins, moves, folder removal and colour labels.
#include "drawer/DrawerViews.h"
#include "drawer/PagesController.h"
#include "drawer/PagesDelegate.h"
#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"
#include "theme/Theme.h"

namespace devev {

namespace {

// A context item's data: the identifier it acts on.
std::optional<QString> representedText(const QAction *sender)
{
    // A command called without an action, as the New Folder button does, gets nothing here, and so
    // does an action whose data is not a string.
    if (!sender || sender->data().typeId() != QMetaType::QString)
        return std::nullopt;
    return sender->data().toString();
}

// A context item's data: a sheet and an optional text (a folder, a colour).
std::optional<std::pair<QString, std::optional<QString>>> representedPair(const QAction *sender)
{
    // The list must hold exactly two values, the first a string. A string in second place is
    // passed on and an invalid QVariant means "none", while any other type rejects the whole pair.
    // So ("a", invalid) gives "a" with no second text, and ("a", 5) gives nothing.
    if (!sender || sender->data().typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList pair = sender->data().toList();
    if (pair.size() != 2 || pair[0].typeId() != QMetaType::QString)
        return std::nullopt;
    std::optional<QString> second;
    if (pair[1].typeId() == QMetaType::QString)
        second = pair[1].toString();
    else if (pair[1].isValid())
        return std::nullopt;
    return std::make_pair(pair[0].toString(), second);
}

} // namespace

void PagesController::newPage()
{
    // Pending edits are written out while the old sheet is still the open one. The search is
    // cleared before the reload so that a filter cannot hide the new row, which beginRename needs
    // to place its field.
    flushOpenSheet();
    clearSearch();
    const PageLibrary::Page page = library_.create(notebook_.results().now(), foldersEnabled());
    reload(true);
    openSelectedSheet();
    beginRename(page.id);
}

void PagesController::newGroup(const QAction *sender)
{
    if (!foldersEnabled()) {
        beep();
        return;
    }
    // Clearing the search does not refresh the list by itself; the reload below shows the
    // unfiltered rows.
    clearSearch();
    const PageLibrary::Group group = library_.createGroup();
    // When the action names a sheet, it is put into the new folder before the reload, so the rows
    // are built once with both changes.
    if (const auto pageID = representedText(sender))
        library_.place(*pageID, group.id, std::nullopt);
    reload(true);
    if (rowOfGroup(rows_, group.id))
        startEditing(group.id, true);
}

void PagesController::rowClicked(int row)
{
    // A search decides for itself which folders are shown open, so a click on a folder does not
    // change its stored state then.
    if (isSearching() || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    if (const auto *group = rows_[static_cast<std::size_t>(row)].asGroup())
        toggleGroup(group->id);
}

void PagesController::renameClicked(int row)
{
    // A double click below the rows renames the selected row.
    if (row < 0)
        row = selectedTableRow().value_or(-1);
    // Also ends here when the click was below the rows and nothing is selected, as the row is then
    // still -1.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const DrawerRow &clicked = rows_[static_cast<std::size_t>(row)];
    if (const auto *group = clicked.asGroup()) {
        // A copy, because toggleGroup reloads the list and replaces rows_, which the group pointer
        // refers into.
        const QString id = group->id;
        // The double click's first click toggled the folder; this puts it back.
        if (!isSearching())
            toggleGroup(id);
        if (rowOfGroup(rows_, id))
            startEditing(id, true);
        return;
    }
    if (const auto *page = clicked.asPage())
        beginRename(page->id);
}

void PagesController::renameFromMenu(const QAction *sender)
{
    const auto id = representedText(sender);
    if (!id)
        return;
    // Folders are tried first; an id that belongs to none of them is taken for a sheet's.
    for (const PageLibrary::Group &group : library_.groups()) {
        if (group.id == *id) {
            if (rowOfGroup(rows_, *id))
                startEditing(*id, true);
            return;
        }
    }
    beginRename(*id);
}

void PagesController::renameSelected()
{
    // Goes by the library's selected sheet, not the table's row, so it also works when that
    // sheet's row is hidden in a closed folder.
    if (const auto &id = library_.selectedID())
        beginRename(*id);
}

void PagesController::beginRename(const QString &pageID)
{
    for (const PageLibrary::Page &page : library_.pages()) {
        // Only a sheet inside a folder can be hidden by a closed one. Pinned sheets are listed in
        // the pinned block and loose ones on their own, so neither needs a folder opened.
        if (page.id != pageID || page.pinned || !page.group)
            continue;
        for (const PageLibrary::Group &group : library_.groups()) {
            if (group.id == *page.group && group.collapsed) {
                library_.setCollapsed(group.id, false);
                reload(true);
            }
        }
    }
    // A sheet that has no row even now, for instance one the search filters out, is not renamed.
    if (row(pageID))
        startEditing(pageID, false);
}

void PagesController::startEditing(const QString &id, bool isGroup)
{
    // Keeps the name typed in a rename still running. This must come before the row is looked up,
    // since ending it reloads the list and may move the rows.
    if (editing_)
        endEditing(true);
    const auto index = isGroup ? rowOfGroup(rows_, id) : rowOfPage(rows_, id);
    if (!index)
        return;
    const int rowIndex = static_cast<int>(*index);
    // Scrolling comes before the field is placed: the row's rectangle is taken in the viewport, so
    // a later scroll would leave the field over another row.
    table_->scrollTo(model_.index(rowIndex));
    const ShownRow *shown = model_.shownRow(rowIndex);
    auto *field = new RenameField(table_->viewport());
    renameField_ = field;
    field->setFont(isGroup ? Theme::systemFont(13, QFont::DemiBold) : Theme::systemFont(13));
    field->setText(isGroup ? shown->row.asGroup()->name : shown->row.asPage()->name);
    field->setGeometry(
        PagesDelegate::nameRect(*shown, PagesDelegate::cellRect(table_->rowRect(rowIndex))));
    field->setAccessibleName(QStringLiteral("Name"));
    editing_ = Editing{id, isGroup};
    delegate_->setRenaming(id);
    table_->viewport()->update();
    // Both callbacks end in endEditing, which takes them off again before it hides the field.
    field->onCommit = [this] { endEditing(true); };
    field->onCancel = [this] { endEditing(false); };
    field->show();
    // While the drawer is not installed in a window, the view is its own window and the focus is
    // left alone.
    if (view_ && view_->window() != view_)
        field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void PagesController::endEditing(bool commit)
{
    if (!editing_)
        return;
    // The state is copied and cleared before anything else. The reload below ends a rename it
    // finds running, and would otherwise call back into this method without end.
    const Editing ended = *editing_;
    editing_.reset();
    delegate_->setRenaming({});
    table_->viewport()->update();
    QString text;
    if (RenameField *field = renameField_) {
        text = field->text();
        // Hiding the field takes its focus away, which would commit through focusOutEvent, even
        // for a cancelled rename. The callbacks therefore go first. The field is deleted later
        // because this may run inside its own key or focus handler.
        field->onCommit = nullptr;
        field->onCancel = nullptr;
        field->hide();
        field->deleteLater();
    }
    renameField_.clear();
    if (commit) {
        if (ended.isGroup)
            library_.renameGroup(ended.id, text);
        else
            library_.rename(ended.id, text);
    }
    // Runs for a cancelled rename too. The focus then returns to the editor, provided the drawer
    // is in a window.
    reload(true);
    if (view_ && view_->window() != view_)
        notebook_.textView()->setFocus(Qt::OtherFocusReason);
}

void PagesController::toggleGroup(const QString &groupID)
{
    // An id that matches no folder changes nothing. The loop ends with the match, because the
    // reload may run further changes to the library.
    for (const PageLibrary::Group &group : library_.groups()) {
        if (group.id == groupID) {
            library_.setCollapsed(groupID, !group.collapsed);
            reload(true);
            return;
        }
    }
}

void PagesController::toggleFromMenu(const QAction *sender)
{
    if (const auto id = representedText(sender))
        toggleGroup(*id);
}

void PagesController::duplicateSelected(const QAction *sender)
{
    const auto target = targetPage(sender);
    if (!target) {
        beep();
        return;
    }
    // Written out first so that the duplicate is made from what the editor shows, not from an
    // older state of the file.
    flushOpenSheet();
    const auto copy = library_.duplicate(target->id, notebook_.results().now());
    if (!copy) {
        beep();
        return;
    }
    // A copy that landed in a closed folder would have no row to select, so the folder is opened
    // before the reload.
    if (foldersEnabled() && copy->group) {
        for (const PageLibrary::Group &group : library_.groups()) {
            if (group.id == *copy->group && group.collapsed)
                library_.setCollapsed(group.id, false);
        }
    }
    reload(true);
    openSelectedSheet();
}

void PagesController::togglePinSelected(const QAction *sender)
{
    const auto target = targetPage(sender);
    if (!target) {
        beep();
        return;
    }
    // targetPage returned a copy of the sheet, so this flips the state it had when the command
    // started.
    library_.setPinned(target->id, !target->pinned, std::nullopt);
    reload(true);
}

void PagesController::ungroupClicked(const QAction *sender)
{
    const auto id = representedText(sender);
    if (!id)
        return;
    library_.ungroup(*id);
    reload(true);
}

void PagesController::moveToGroup(const QAction *sender)
{
    const auto pair = representedPair(sender);
    if (!pair)
        return;
    library_.place(pair->first, pair->second, std::nullopt);
    // The receiving folder is opened so that the moved sheet stays in view. Without a folder in
    // the pair the sheet is placed outside all folders and there is nothing to open.
    if (pair->second)
        library_.setCollapsed(*pair->second, false);
    reload(true);
}

void PagesController::colorChosen(const QAction *sender)
{
    const auto pair = representedPair(sender);
    if (!pair)
        return;
    // The second value may be absent; it is then passed on as no colour.
    library_.setColor(pair->first, pair->second);
    reload(true);
}

} // namespace devev
