/*
 * Builds the drawer and keeps its list in step with the library and the open sheet. A change to
 * the library, the search or the folder setting ends in reload, which rebuilds rows_, hands the
 * model its display form and restores the selection. In the other direction, a row selected by the
 * user selects that sheet in the library and switches the editor to it. The reloading_ flag keeps
 * these two paths apart, so a selection set by reload does not open a sheet. Edits still pending
 * in the editor are flushed before another sheet is opened or sheet texts are searched.
 */
#include "drawer/PagesController.h"

#include "chrome/ClearButtonOnFocus.h"
#include "chrome/StatusButton.h"
#include "commands/KeyEquivalent.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesDelegate.h"
#include "notebook/DrawerHost.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>

namespace devev {

// The format that marks a drag as a drawer row: onDragItem writes its text under it, and both drop
// callbacks refuse data without it.
const QString &PagesController::rowType()
{
    static const QString type = QStringLiteral("local.roravazivav.devev.sheet-row");
    return type;
}

const QString &PagesController::deletedAnnouncement()
{
    static const QString text = QStringLiteral("Sheet Deleted, Undo available");
    return text;
}

const QString &PagesController::noMatchesText()
{
    static const QString text = QStringLiteral("No Matches");
    return text;
}

// The bar's duration is worked out at each call, so turning on an accessibility client later still
// gives 8.0 instead of 6.0. The library and the notebook are held by reference and must outlive
// the controller.
PagesController::PagesController(PageLibrary &library, NotebookController &notebook,
                                 QObject *parent)
    : QObject(parent)
    , beep([] { QApplication::beep(); })
    , undoBarDuration([] { return QAccessible::isActive() ? 8.0 : 6.0; })
    , library_(library)
    , notebook_(notebook)
    , sheetTexts_(SheetTextIndex::SheetFiles{
          [&library](const QString &id) { return library.sheetIdentity(id); },
          [&library](const QString &id) { return library.sheetBytes(id); }})
{
    // The widgets have to exist first: applyFoldersSetting shows or hides the folder button, lays
    // the drawer out and fills the table.
    build();
    applyFoldersSetting();

    // The editor belongs to the window and may outlive the drawer. The guarded pointer makes the
    // callback answer false once the controller is gone, as it also does while offerPastedLink is
    // unset.
    QPointer<PagesController> self(this);
    editor_ = notebook_.textView();
    editor_->onPasteText = [self](const QString &text) {
        return self && self->offerPastedLink && self->offerPastedLink(text);
    };
    connect(&notebook_.prefs(), &Preferences::didChange, this, [this] { prefsChanged(); });
    // Each start of the timer finalizes a pending deletion at most once.
    undoTimer_.setSingleShot(true);
    connect(&undoTimer_, &QTimer::timeout, this, [this] { finalizePendingDeletion(); });
    watchIndex();
}

PagesController::~PagesController()
{
    // The library, the undo stack and the editor are not owned here and may live on, so whatever
    // they hold that points back to this object is taken out.
    library_.onListChangedElsewhere = nullptr;
    notebook_.undo().removeActions(this);
    // The window may have taken the editor with it already.
    if (editor_)
        editor_->onPasteText = nullptr;
    // The guarded pointer is null if the bar has already been destroyed with its parent, and
    // deleting null does nothing.
    delete undoBar_.data();
    // The view belongs to the window once installed; a drawer never installed takes it along.
    if (view_ && !view_->parent())
        delete view_.data();
}

QWidget *PagesController::view() const
{
    return view_;
}

void PagesController::build()
{
    // Created without a parent. Whoever installs the drawer gives it one, and the destructor
    // checks for that to decide who deletes the view.
    auto *view = new SidebarBackground;
    view_ = view;
    // The colours are set on the backdrop, and the child widgets inherit the roles they do not set
    // themselves.
    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, Theme::tintBase());
    dark.setColor(QPalette::WindowText, Theme::text());
    dark.setColor(QPalette::Text, Theme::text());
    dark.setColor(QPalette::Base, Theme::withAlpha(Theme::tintBase(), 0.6));
    dark.setColor(QPalette::PlaceholderText, Theme::muted());
    dark.setColor(QPalette::Highlight, Theme::selection());
    dark.setColor(QPalette::ToolTipBase, Theme::tipBackground());
    dark.setColor(QPalette::ToolTipText, Theme::text());
    view->setPalette(dark);

    addButton_ = new StatusButton(view);
    addButton_->setTitle(QStringLiteral("+"), Theme::systemFont(17), Theme::text());
    addButton_->setToolTip(QStringLiteral("New Sheet (") + keys::name(QStringLiteral("⌘N"))
                           + QLatin1Char(')'));
    addButton_->setAccessibleName(QStringLiteral("New Sheet"));
    connect(addButton_, &QAbstractButton::clicked, this, [this] { newPage(); });

    addGroupButton_ = new NewFolderButton(view);
    addGroupButton_->setToolTip(QStringLiteral("New Folder (") + keys::name(QStringLiteral("⇧⌘N"))
                                + QLatin1Char(')'));
    addGroupButton_->setAccessibleName(QStringLiteral("New Folder"));
    connect(addGroupButton_, &QAbstractButton::clicked, this, [this] { newGroup(); });

    searchField_ = new DrawerSearchField(view);
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setFont(Theme::systemFont(13));
    enableClearButtonOnFocus(*searchField_);
    searchField_->setAccessibleName(QStringLiteral("Search the Drawer"));
    connect(searchField_, &QLineEdit::textChanged, this, [this] { applySearch(); });
    searchField_->onCommand
        = [this](DrawerSearchField::Command command) { return searchCommand(command); };

    table_ = new PagesTable(view);
    table_->setModel(&model_);
    delegate_ = new PagesDelegate(model_, table_);
    table_->setItemDelegate(delegate_);
    table_->setAccessibleName(QStringLiteral("Drawer"));
    // Connected only after setModel, which gives the table a new selection model; a connection
    // made earlier would listen to the wrong one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionChanged(); });
    QPointer<PagesController> self(this);
    table_->onDelete = [self] {
        if (self)
            self->deleteSelected();
    };
    table_->onRowClicked = [this](int row) { rowClicked(row); };
    table_->onRowDoubleClicked = [this](int row) { renameClicked(row); };
    table_->onContextMenu = [this](int row, QPoint at) { showContextMenu(row, at); };
    table_->onDragItem = [this](int row) -> QMimeData * {
        // A row without a drag text gives no data. Otherwise the new object is handed to the
        // caller, and nothing here keeps it.
        const auto text = dragText(row);
        if (!text)
            return nullptr;
        auto *data = new QMimeData;
        data->setData(rowType(), text->toUtf8());
        return data;
    };
    table_->onDragBegin = [this](int row) { beginRowDrag(row); };
    table_->onDragEnd = [this] { endRowDrag(); };
    table_->onValidateDrop = [this](const QMimeData &data, bool fromThisTable, DropTarget proposed,
                                    double pointerY) -> std::optional<DropTarget> {
        // Data from elsewhere is turned away before its bytes are read as a row's text.
        if (!data.hasFormat(rowType()))
            return std::nullopt;
        return validateDrop(QString::fromUtf8(data.data(rowType())), fromThisTable, proposed,
                            pointerY);
    };
    table_->onAcceptDrop = [this](const QMimeData &data, DropTarget target) {
        if (!data.hasFormat(rowType()))
            return false;
        return acceptDrop(QString::fromUtf8(data.data(rowType())), target);
    };

    contextMenu_ = new QMenu(table_);

    footer_ = new PassthroughView(view);

    noMatchesLabel_ = new QLabel(noMatchesText(), view);
    noMatchesLabel_->setTextFormat(Qt::PlainText);
    noMatchesLabel_->setFont(Theme::systemFont(12));
    noMatchesLabel_->setAlignment(Qt::AlignCenter);
    QPalette muted = noMatchesLabel_->palette();
    muted.setColor(QPalette::WindowText, Theme::muted());
    noMatchesLabel_->setPalette(muted);
    noMatchesLabel_->hide();

    buildUndoBar();

    // Assigned last, because relayout touches the widgets created above and a resize could
    // otherwise arrive before they exist.
    view->onResize = [this] { relayout(); };
}

void PagesController::setTitlebarHeight(double height)
{
    // Leaves 8 pixels below the title bar: a height of 28 puts the search field at 36.
    headerTop_ = height + 8;
    relayout();
}

void PagesController::relayout()
{
    // The view can be destroyed with its window while the controller lives on.
    if (!view_)
        return;
    const int w = view_->width();
    const int h = view_->height();
    const int fieldHeight = searchField_->sizeHint().height();
    const int top = static_cast<int>(headerTop_);
    const int centre = top + fieldHeight / 2;
    // Laid out from the right edge inwards. With a width of 240 the New Sheet button starts at 240
    // - 10 - 24 = 206 and the folder button at 206 - 2 - 24 = 180. The field then ends at 176 and
    // is 164 wide.
    const int addLeft = w - 10 - 24;
    addButton_->setGeometry(addLeft, centre - 11, 24, 22);
    const int groupLeft = addLeft - 2 - 24;
    addGroupButton_->setGeometry(groupLeft, centre - 11, 24, 22);
    // With the folder button hidden, the field grows into its place. isHidden tells whether the
    // button itself was hidden, whereas isVisible would also be false as long as the drawer is not
    // on screen.
    const int fieldRight = (addGroupButton_->isHidden() ? addLeft : groupLeft) - 4;
    searchField_->setGeometry(12, top, std::max(0, fieldRight - 12), fieldHeight);
    footer_->setGeometry(0, h - footerHeight, w, footerHeight);
    const int tableTop = top + fieldHeight + 10;
    // The table keeps 6 pixels on both sides and ends 2 above the footer. The lower bound of 0
    // avoids negative sizes in a very small drawer.
    table_->setGeometry(6, tableTop, std::max(0, w - 12),
                        std::max(0, h - footerHeight - 2 - tableTop));
    const QSize label = noMatchesLabel_->sizeHint();
    // Centred over the table, not the whole view: at a width of 240, a label 70 wide starts at 6 +
    // (228 - 70) / 2 = 85.
    noMatchesLabel_->setGeometry(6 + (w - 12 - label.width()) / 2, tableTop + 14, label.width(),
                                 label.height());
}

void PagesController::searchDrawer()
{
    // Opened before the field is focused, so that the focus goes to a field in an open drawer.
    notebook_.shell().setDrawerOpen(true, true);
    focusSearch();
}

void PagesController::focusSearch()
{
    // A view that is its own window has not been installed yet, so there is no window to move the
    // focus in.
    if (!view_ || view_->window() == view_)
        return;
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
}

bool PagesController::foldersEnabled() const
{
    return notebook_.prefs().foldersEnabled();
}

void PagesController::applyFoldersSetting()
{
    const bool folders = foldersEnabled();
    // Remembered so that prefsChanged can tell whether this setting was the one that changed.
    shownFoldersEnabled_ = folders;
    addGroupButton_->setVisible(folders);
    // Comes after the button's visibility is set, since the search field's width depends on it.
    relayout();
    reload(true);
}

void PagesController::prefsChanged()
{
    // The signal is connected for the preferences as a whole; comparing with the shown value
    // avoids rebuilding the list for an unrelated one.
    if (!shownFoldersEnabled_ || *shownFoldersEnabled_ != foldersEnabled())
        applyFoldersSetting();
}

void PagesController::setReduceMotion(bool reduce)
{
    notebook_.shell().drawerHost().setReduceMotion(reduce);
}

// --- Rows
// -----------------------------------------------------------------------------------------

std::vector<DrawerRow> PagesController::buildRows()
{
    DrawerRowOptions options;
    options.foldersEnabled = foldersEnabled();
    options.sheetDragInProgress = sheetDragInProgress_;
    if (isSearching()) {
        // The file must hold what the editor shows before its text is searched.
        flushOpenSheet();
        // Drops the texts of sheets that have left the library before the search reads the rest.
        // The matcher refers to sheetTexts_ without owning it, and is used up within this call.
        sheetTexts_.forgetAllBut(library_.pages());
        options.matcher = searchMatcher(query_, sheetTexts_);
    }
    return buildDrawerRows(library_, options);
}

void PagesController::reload(bool scroll)
{
    // A rename cannot outlive its row: the field's text is kept before the list changes.
    if (editing_)
        endEditing(true);
    // Set while the model and the selection are replaced. The selection signals sent meanwhile
    // reach tableSelectionChanged, which would otherwise take them for the user's choice and
    // switch sheets.
    reloading_ = true;
    rows_ = buildRows();
    // rows_ must be assigned first, as shownRows reads it, and from here on row numbers in the
    // table and in rows_ mean the same.
    model_.setRows(shownRows());
    noMatchesLabel_->setVisible(isSearching() && rows_.empty());

    const auto &selectedID = library_.selectedID();
    // The open sheet may have no row, for instance in a closed folder or outside the search's
    // matches. The table then shows no selection while the library keeps its own.
    const auto selectedRow = selectedID ? row(*selectedID) : std::nullopt;
    if (selectedRow) {
        const QModelIndex index = model_.index(static_cast<int>(*selectedRow));
        table_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // The current index, from which the arrow keys move, is set without touching the selection
        // made one line above.
        table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        if (scroll)
            table_->scrollTo(index);
    } else {
        table_->selectionModel()->clearSelection();
    }
    reloading_ = false;
    // Sent after the flag is cleared, so listeners see the finished list and can select rows as
    // usual.
    emit listReloaded();
}

std::vector<ShownRow> PagesController::shownRows() const
{
    std::vector<ShownRow> shown;
    shown.reserve(rows_.size());
    // Asked once for all the rows, not once a sheet.
    const bool folders = foldersEnabled();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        shown.push_back(shownRow(rows_[i], i, folders));
    return shown;
}

ShownRow PagesController::shownRow(const DrawerRow &row, std::size_t index,
                                   bool foldersEnabled) const
{
    ShownRow shown{row, false, 0, nullptr};
    if (const auto *page = row.asPage()) {
        // A sheet is indented only where it stands below its folder. A pinned one keeps its folder
        // but is listed in the pinned block, so it is not.
        shown.indented = foldersEnabled && page->group && !page->pinned;
    } else if (const auto *group = row.asGroup()) {
        // The index is needed because an open folder is counted from the rows that follow its
        // header.
        shown.count = groupCount(*group, index);
        if (auto open = hiddenOpenPage(*group))
            shown.openPage = std::make_shared<const PageLibrary::Page>(std::move(*open));
    }
    return shown;
}

int PagesController::groupCount(const PageLibrary::Group &group, std::size_t index) const
{
    int count = 0;
    // A closed folder has no sheet rows to count, so its sheets are counted in the library. Pinned
    // ones are left out, as they are listed elsewhere.
    if (group.collapsed) {
        for (const PageLibrary::Page &page : library_.pages())
            count += page.group == group.id && !page.pinned ? 1 : 0;
        return count;
    }
    // An open folder counts the unbroken run of its sheets below the header, and so only those the
    // list really shows. With the header at 3, its sheets at 4 and 5 and another header at 6, the
    // count is 2.
    for (std::size_t i = index + 1; i < rows_.size(); ++i) {
        const auto *page = rows_[i].asPage();
        if (!page || page->group != group.id || page->pinned)
            break;
        ++count;
    }
    return count;
}

std::optional<PageLibrary::Page>
PagesController::hiddenOpenPage(const PageLibrary::Group &group) const
{
    // Answers only for a closed folder outside a search, where the open sheet would otherwise be
    // nowhere in the list. A pinned sheet is not hidden by its folder.
    if (!foldersEnabled() || !group.collapsed || isSearching())
        return std::nullopt;
    const auto open = library_.selected();
    if (!open || open->group != group.id || open->pinned)
        return std::nullopt;
    return open;
}

std::optional<PageLibrary::Page> PagesController::targetPage(const QAction *sender) const
{
    // With an action, the sheet whose id it carries is the target; if it names no listed sheet,
    // the library's selected one is. Without an action the table's selected row decides, and a
    // folder's row or no row gives nothing, at which the duplicate and pin commands beep.
    if (sender) {
        const QVariant data = sender->data();
        if (data.typeId() == QMetaType::QString) {
            const QString id = data.toString();
            for (const PageLibrary::Page &page : library_.pages()) {
                if (page.id == id)
                    return page;
            }
        }
        return library_.selected();
    }
    const auto index = selectedTableRow();
    if (!index)
        return std::nullopt;
    if (const auto *page = rows_[static_cast<std::size_t>(*index)].asPage())
        return *page;
    return std::nullopt;
}

// --- Search --------------------------------------------------------------------------------------

void PagesController::applySearch()
{
    // Compared after trimming, so typing a space after "tax" gives the same query and does not
    // reload the list.
    const QString query = searchField_->text().trimmed();
    if (query == query_)
        return;
    query_ = query;
    reload(true);
}

bool PagesController::searchCommand(DrawerSearchField::Command command)
{
    switch (command) {
    case DrawerSearchField::Command::cancel:
        // Escape works in two steps: the first clears the text and keeps the focus, the next one,
        // on an empty field, returns to the editor.
        if (!searchField_->text().isEmpty()) {
            searchField_->clear();
            // Clearing usually has applied the search already through textChanged; this call then
            // finds the query unchanged and returns. It matters if the signal was blocked.
            applySearch();
        } else if (view_ && view_->window() != view_) {
            notebook_.textView()->setFocus(Qt::OtherFocusReason);
        }
        return true;
    case DrawerSearchField::Command::moveDown:
    case DrawerSearchField::Command::insertNewline:
        // Down and Return both move on to the list. Neither opens a sheet by itself.
        if (view_ && view_->window() != view_)
            table_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void PagesController::clearSearch()
{
    // With the signal blocked, applySearch does not run, so query_ is emptied by hand. The list
    // still shows the old matches until the caller reloads it.
    const QSignalBlocker quiet(searchField_);
    searchField_->clear();
    query_.clear();
}

void PagesController::flushOpenSheet()
{
    notebook_.notes().flush();
}

// --- Selection
// ------------------------------------------------------------------------------------

std::optional<int> PagesController::selectedTableRow() const
{
    const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    // Checked against rows_, because callers index it with the result without a check of their
    // own.
    const int index = selected.front().row();
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return std::nullopt;
    return index;
}

void PagesController::tableSelectionChanged()
{
    // Ignores selections that reload makes itself.
    if (reloading_)
        return;
    const auto index = selectedTableRow();
    if (!index)
        return;
    // Selecting a folder's row leaves the open sheet as it is.
    const auto *page = rows_[static_cast<std::size_t>(*index)].asPage();
    if (!page)
        return;
    // Both must agree before the click is skipped. If the sheet is selected in the library but the
    // editor shows another store, the switch below still takes place.
    if (library_.selectedID() == page->id && library_.store(page->id) == notebook_.sharedNotes())
        return;
    // The flush must come before the selection moves, while the notebook still holds the sheet the
    // pending edits belong to.
    flushOpenSheet();
    library_.select(page->id);
    openSelectedSheet();
    // A closed folder shows the open sheet when it contains it, so the header of the folder left
    // and of the one entered may both change.
    refreshGroupHeaders();
}

void PagesController::openSelectedSheet()
{
    // With nothing selected, the editor keeps the sheet it has.
    if (const auto &id = library_.selectedID())
        notebook_.switchTo(library_.store(*id));
}

void PagesController::refreshGroupHeaders()
{
    bool any = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].asGroup())
            continue;
        any = true;
        // Only folder headers depend on which sheet is open; what shownRow gives for a sheet
        // depends on its folder and pin. Updating the headers in place spares a full reload in the
        // middle of a selection change.
        model_.updateRow(i, shownRow(rows_[i], i, foldersEnabled()));
    }
    // A list without folders has no updated row and needs no new layout.
    if (any)
        table_->relayoutRows();
}

} // namespace devev
