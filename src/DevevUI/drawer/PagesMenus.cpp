// The drawer's context menu, made afresh for the row under the pointer each time it opens, and the
// validation of every item the drawer answers, the main menu's File commands included.
#include "commands/CommandSet.h"
#include "commands/CommandTable.h"
#include "drawer/PagesController.h"
#include "drawer/PagesDelegate.h"
#include "storage/ShownName.h"

#include <QMenu>
#include <QPixmap>

namespace devev {

namespace {

// Two entries, the sheet's identifier first. A null second entry stands for no colour or no
// folder, so the list keeps its length either way.
QVariant pairData(const QString &first, const std::optional<QString> &second)
{
    return QVariantList{first, second ? QVariant(*second) : QVariant()};
}

// The title of a menu bar command, for a context menu item that does the same. The item stays
// the drawer's own: it shows no key, and on a sheet's row it acts on that row, not the selection.
QString commandTitle(QStringView id)
{
    // An identifier that the command table lacks gives an empty title.
    const CommandRow *command = commandRow(id);
    return command ? command->title : QString();
}

} // namespace

// The title also becomes the object name, by which validateMenuItem recognises the item even after
// its text changes. The data names the row's sheet or folder, and the command reads it from the
// action it is handed.
QAction *PagesController::addItem(QMenu &menu, const QString &title,
                                  void (PagesController::*command)(const QAction *),
                                  const QVariant &data)
{
    auto *item = menu.addAction(title);
    item->setData(data);
    item->setObjectName(title);
    QPointer<QAction> sender(item);
    connect(item, &QAction::triggered, this, [this, command, sender] {
        // The menu may be emptied by the command itself; the item must live until it returns.
        (this->*command)(sender.data());
    });
    return item;
}

// The same menu object serves every opening, so it is filled before it pops up. popup returns at
// once; the commands run later from the items' signals.
void PagesController::showContextMenu(int row, QPoint globalPosition)
{
    fillMenu(*contextMenu_, row);
    contextMenu_->popup(globalPosition);
}

// A sheet's row, a folder's row and everything else, such as a section title, the pinned header or
// the space below the rows, each get their own items. Validation comes last, once all items exist.
void PagesController::fillMenu(QMenu &menu, int rowIndex)
{
    // The submenus of the last opening belong to the menu; clearing it leaves them behind.
    const auto submenus = menu.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    menu.clear();
    qDeleteAll(submenus);
    const DrawerRow *clicked = rowIndex >= 0 && rowIndex < static_cast<int>(rows_.size())
                                   ? &rows_[static_cast<std::size_t>(rowIndex)]
                                   : nullptr;

    if (const auto *page = clicked ? clicked->asPage() : nullptr) {
        // A copy, because a reload can replace rows_ and leave the row pointer dangling before an
        // item is chosen.
        const QString id = page->id;
        addItem(menu, page->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                &PagesController::togglePinSelected, id);
        menu.addSeparator();
        addItem(menu, QStringLiteral("Rename"), &PagesController::renameFromMenu, id);
        addItem(menu, QStringLiteral("Duplicate"), &PagesController::duplicateSelected, id);
        // The sharing code answers these two; until it does they stay disabled.
        const std::pair<QString, std::function<void(const QString &)> *> shareItems[] = {
            {commandTitle(u"shareAsLink"), &shareAsLink},
            {commandTitle(u"shareAsQRCode"), &shareAsQRCode},
        };
        // The pointer leads to the handler itself, not to a copy, so a click calls whatever is set
        // at that moment and does nothing if it has been emptied. The enabled state, in contrast,
        // is settled now and holds for this opening.
        for (const auto &[title, handler] : shareItems) {
            QAction *item = menu.addAction(title);
            item->setObjectName(title);
            item->setData(id);
            item->setEnabled(static_cast<bool>(*handler));
            connect(item, &QAction::triggered, this, [handler, id] {
                if (*handler)
                    (*handler)(id);
            });
        }

        QMenu *colours = menu.addMenu(QStringLiteral("Colour"));
        for (const PageLibrary::ColorLabel &label : PageLibrary::colors) {
            // The label without a colour has a null hex and becomes nullopt, which equals the
            // colour of an unlabelled sheet, so that label gets the tick. The comparison is of
            // texts: the same colour spelt differently would not be ticked.
            const std::optional<QString> hex
                = label.hex ? std::optional<QString>(QString::fromLatin1(label.hex)) : std::nullopt;
            QAction *item = addItem(*colours, QString::fromLatin1(label.name),
                                    &PagesController::colorChosen, pairData(id, hex));
            item->setIcon(QIcon(QPixmap::fromImage(PagesDelegate::dot(hex, 10))));
            item->setCheckable(true);
            item->setChecked(page->color == hex);
        }

        if (foldersEnabled()) {
            QMenu *moveTo = menu.addMenu(QStringLiteral("Move To"));
            // Here New Folder carries the sheet's identifier; the item in the menu for empty space
            // carries no data.
            addItem(*moveTo, QStringLiteral("New Folder"), &PagesController::newGroup, id);
            if (!library_.groups().empty()) {
                moveTo->addSeparator();
                for (const PageLibrary::Group &group : library_.groups()) {
                    // As the drawer draws it; "&" would mark a mnemonic in a menu.
                    QAction *item = addItem(
                        *moveTo,
                        visibleName(group.name).replace(QLatin1Char('&'), QStringLiteral("&&")),
                        &PagesController::moveToGroup, pairData(id, group.id));
                    item->setCheckable(true);
                    item->setChecked(page->group == group.id);
                }
            }
            if (page->group) {
                // A sheet outside every folder has nothing to leave, so the item is missing there.
                // Its null second entry tells moveToGroup that no folder is meant.
                moveTo->addSeparator();
                addItem(*moveTo, QStringLiteral("No Folder"), &PagesController::moveToGroup,
                        pairData(id, std::nullopt));
            }
        }
        menu.addSeparator();
        addItem(menu, QStringLiteral("Delete"), &PagesController::deleteSelected, id);
    } else if (const auto *group = clicked ? clicked->asGroup() : nullptr) {
        const QString id = group->id;
        addItem(menu, QStringLiteral("Rename Folder"), &PagesController::renameFromMenu, id);
        // During a search a folder offers neither Expand nor Collapse.
        if (!isSearching())
            addItem(menu, group->collapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse"),
                    &PagesController::toggleFromMenu, id);
        menu.addSeparator();
        addItem(menu, QStringLiteral("Remove Folder, Keep Sheets"),
                &PagesController::ungroupClicked, id);
    } else {
        // Made without addItem, since newPage takes no action to read a row from.
        const QString newSheetTitle = commandTitle(u"newPage");
        QAction *newSheet = menu.addAction(newSheetTitle);
        newSheet->setObjectName(newSheetTitle);
        connect(newSheet, &QAction::triggered, this, [this] { newPage(); });
        if (foldersEnabled())
            addItem(menu, commandTitle(u"newGroup"), &PagesController::newGroup, QVariant());
        const QString openTitle = commandTitle(u"openFromLink");
        QAction *open = menu.addAction(openTitle);
        open->setObjectName(openTitle);
        // Disabled while no handler is set. The click tests again, as the handler may have been
        // emptied while the menu was open.
        open->setEnabled(static_cast<bool>(openFromLink));
        connect(open, &QAction::triggered, this, [this] {
            if (openFromLink)
                openFromLink();
        });
    }

    // Items already disabled for want of a handler are skipped: validateMenuItem answers true for
    // names it does not know and would enable them again. The loop sees the top level alone, so a
    // folder in Move To that is called "Delete" is not mistaken for the command.
    for (QAction *item : menu.actions()) {
        if (!item->isSeparator() && !item->menu() && item->isEnabled())
            item->setEnabled(validateMenuItem(*item));
    }
}

// Goes by the object name, which is the title for items from addItem and the command's identifier
// for the others, hence the two spellings. Names it does not know stay enabled.
bool PagesController::validateMenuItem(QAction &item) const
{
    const QString name = item.objectName();
    if (name == QLatin1String("New Folder") || name == QLatin1String("newGroup"))
        return foldersEnabled();
    // The last sheet cannot be deleted; deleteSelected refuses it as well, with a beep.
    if (name == QLatin1String("Delete") || name == QLatin1String("deleteSelected"))
        return library_.pages().size() > 1;
    if (name == QLatin1String("Pin") || name == QLatin1String("Unpin")) {
        const auto target = targetPage(&item);
        if (!target)
            return false;
        // Validation also sets the wording to fit the sheet's present state. The object name keeps
        // its first value, and both names are accepted above, so later validations still find the
        // item.
        item.setText(target->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
        return true;
    }
    return true;
}

// Handlers and validators hold the drawer through a QPointer, because the command set may outlive
// it. Once the drawer is gone, a handler does nothing and a validator answers false.
void PagesController::installCommands(CommandSet &commands)
{
    QPointer<PagesController> self(this);
    const auto attach = [&](const char *id, std::function<void(PagesController &, QAction *)> run) {
        const QString name = QString::fromLatin1(id);
        // Looked up once and passed to each run, so that commands taking a sender get the menu
        // bar's action.
        QAction *item = commands.action(name);
        commands.setHandler(name, [self, run, item] {
            if (self)
                run(*self, item);
        });
        commands.setValidator(
            name, [self](QAction &action) { return self && self->validateMenuItem(action); });
    };
    attach("newPage", [](PagesController &drawer, QAction *) { drawer.newPage(); });
    attach("newGroup", [](PagesController &drawer, QAction *item) { drawer.newGroup(item); });
    attach("renameSelected", [](PagesController &drawer, QAction *) { drawer.renameSelected(); });
    attach("duplicateSelected",
           [](PagesController &drawer, QAction *item) { drawer.duplicateSelected(item); });
    attach("deleteSelected",
           [](PagesController &drawer, QAction *item) { drawer.deleteSelected(item); });
    // The drawer's state behind the validators changes with the library and the settings.
    connect(this, &PagesController::listReloaded, &commands, [&commands] { commands.validate(); });
}

} // namespace devev
