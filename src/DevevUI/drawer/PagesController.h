#pragma once

#include "drawer/DrawerRows.h"
#include "drawer/DrawerSearch.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesModel.h"
#include "drawer/PagesTable.h"
#include "notebook/SheetFileWatch.h"

#include <functional>
#include <optional>
#include <vector>

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QMenu;
class QLabel;

namespace devev {

class CommandSet;
class DrawerSearchField;
class NotebookController;
class NotebookTextView;
class PagesDelegate;
class PassthroughView;
class RenameField;
class SidebarBackground;
class StatusButton;
class UndoDeleteBar;

// The sheets drawer: lists the library's sheets (pinned, in folders, loose), searches their names
// and texts, and carries out every drawer command: new sheets and folders, renaming in place,
// duplicates, pins, colours, moves, deletion with a few seconds to undo it, and drag and drop.
//
// The list is never edited in place: after every change the drawer rebuilds the whole list from
// the library, the folders setting and the search, reloads the table and selects the open sheet
// again. Commands that cannot act beep and change nothing; context-menu items act on the clicked
// row (their action's data names it), main-menu commands on the open sheet. Main thread only.
class PagesController : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 200;
    static constexpr int footerHeight = 32;
    static const QString &rowType();
    static const QString &deletedAnnouncement();
    static const QString &noMatchesText();

    // The rename in progress.
    struct Editing
    {
        QString id;
        bool isGroup = false;
        bool operator==(const Editing &) const = default;
    };

    // Builds the drawer over the library (which it shows and changes) and the notebook (whose
    // editor it switches between sheets) and lists the sheets.
    PagesController(PageLibrary &library, NotebookController &notebook, QObject *parent = nullptr);
    ~PagesController() override;

    QWidget *view() const;
    PageLibrary &library() const { return library_; }
    NotebookController &notebook() const { return notebook_; }
    PagesTable *table() const { return table_; }
    PagesModel &model() { return model_; }
    DrawerSearchField *searchField() const { return searchField_; }
    QLabel *noMatchesLabel() const { return noMatchesLabel_; }
    StatusButton *addButton() const { return addButton_; }
    NewFolderButton *addGroupButton() const { return addGroupButton_; }
    UndoDeleteBar *undoBar() const { return undoBar_; }

    // What sounds when a command cannot act; the system beep unless replaced.
    std::function<void()> beep;
    // How long the undo bar stays, in seconds, asked each time it is shown: 8 while a screen
    // reader is running, else 6.
    std::function<double()> undoBarDuration;
    // Offered every text pasted into the editor first; true when it took the paste. The sharing
    // code sets it.
    std::function<bool(const QString &)> offerPastedLink;
    // The context menu's sharing items, answered by the sharing code: a sheet's identifier for the
    // two share items; the items stay disabled while these are absent.
    std::function<void(const QString &)> shareAsLink;
    std::function<void(const QString &)> shareAsQRCode;
    std::function<void()> openFromLink;

    // --- Placement and settings
    void setTitlebarHeight(double height);
    // The application's "Search the Drawer": opens the drawer and focuses the search field.
    void searchDrawer();
    void focusSearch();
    // Empties the search field and shows every row again.
    void clearSearch();
    void applyFoldersSetting();
    void prefsChanged();
    bool foldersEnabled() const;
    // Reduce Motion: the drawer opens and closes without animation.
    void setReduceMotion(bool reduce);

    // --- Rows and search
    const std::vector<DrawerRow> &rows() const { return rows_; }
    const QString &query() const { return query_; }
    bool isSearching() const { return !query_.isEmpty(); }
    std::vector<DrawerRow> buildRows();
    void reload(bool scroll);
    std::optional<std::size_t> row(const QString &pageID) const { return rowOfPage(rows_, pageID); }
    // The sheet a command is about: the sheet named by a context item's data; the selected sheet
    // for any other menu item; the table's selected sheet row without a menu item.
    std::optional<PageLibrary::Page> targetPage(const QAction *sender) const;
    // The table's selected row, when it is one of the rows.
    std::optional<int> selectedTableRow() const;
    void applySearch();
    bool isReloading() const { return reloading_; }

    // --- Commands
    void newPage();
    void newGroup(const QAction *sender = nullptr);
    void rowClicked(int row);
    void renameClicked(int row);
    void renameFromMenu(const QAction *sender);
    void renameSelected();
    void duplicateSelected(const QAction *sender = nullptr);
    void togglePinSelected(const QAction *sender = nullptr);
    void toggleFromMenu(const QAction *sender);
    void ungroupClicked(const QAction *sender);
    void moveToGroup(const QAction *sender);
    void colorChosen(const QAction *sender);
    void beginRename(const QString &pageID);
    void startEditing(const QString &id, bool isGroup);
    // Ends the rename in progress: commits the field's text, or keeps the old name.
    void endEditing(bool commit);
    void toggleGroup(const QString &groupID);
    const std::optional<Editing> &editing() const { return editing_; }
    RenameField *renameField() const { return renameField_; }

    // --- Deletion with undo
    void deleteSelected(const QAction *sender = nullptr);
    void undoDelete();
    void showUndoBar();
    void finalizePendingDeletion();
    bool isUndoBarShown() const;
    QTimer &undoTimer() { return undoTimer_; }

    // --- Menus
    void fillMenu(QMenu &menu, int row);
    QMenu *contextMenu() const { return contextMenu_; }
    bool validateMenuItem(QAction &item) const;
    // Attaches the drawer's main-menu commands and their validation.
    void installCommands(CommandSet &commands);

    // --- Selection
    void tableSelectionChanged();
    void refreshGroupHeaders();
    std::optional<PageLibrary::Page> hiddenOpenPage(const PageLibrary::Group &group) const;

    // --- Changes made elsewhere
    // Takes in an index another program wrote (the folder watch calls it about a second after the
    // change at the latest), and follows the library's list when it changed.
    void takeInIndexWrittenElsewhere();
    // Rebuilds the list after another program's index changed the library, and keeps the notebook
    // on a listed sheet: the open sheet once more when it is listed again, the selected one when it
    // is gone.
    void followChangesMadeElsewhere();

    // --- Drag and drop
    bool sheetDragInProgress() const { return sheetDragInProgress_; }
    // The drag item's text for a row ("p:" or "g:" and the identifier); nothing when the row
    // cannot be dragged.
    std::optional<QString> dragText(int row) const;
    void beginRowDrag(int row);
    void endRowDrag();
    std::optional<DropTarget> validateDrop(const QString &text, bool fromThisTable,
                                           DropTarget proposed, double pointerY) const;
    bool acceptDrop(const QString &text, DropTarget target);
    std::optional<int> folderGap(double pointerY) const;
    static int nearestGap(int row, double pointerY, const QRect &rowRect);
    int pinnedEnd() const;
    bool moveGroup(const QString &groupID, int gap);
    bool dropPage(const QString &pageID, const QString &intoGroupID);
    bool dropPageToGap(const QString &pageID, int gap);

signals:
    // The undo bar appeared or went; the selection sum bar stays out of its way meanwhile.
    void undoBarShownChanged(bool shown);
    // The list was rebuilt: the library or the settings behind it changed.
    void listReloaded();

private:
    void build();
    // Places the header (search field and buttons), the list, the footer and "No Matches".
    void relayout();
    void buildUndoBar();
    void placeUndoBar();
    void flushOpenSheet();
    void openSelectedSheet();
    std::vector<ShownRow> shownRows() const;
    ShownRow shownRow(const DrawerRow &row, std::size_t index, bool foldersEnabled) const;
    int groupCount(const PageLibrary::Group &group, std::size_t index) const;
    bool searchCommand(DrawerSearchField::Command command);
    void showContextMenu(int row, QPoint globalPosition);
    QAction *addItem(QMenu &menu, const QString &title,
                     void (PagesController::*action)(const QAction *), const QVariant &data);
    void setUndoBarShown(bool shown);
    void watchIndex();

    PageLibrary &library_;
    NotebookController &notebook_;
    QPointer<SidebarBackground> view_;
    QPointer<NotebookTextView> editor_;
    PagesTable *table_ = nullptr;
    PagesModel model_;
    PagesDelegate *delegate_ = nullptr;
    StatusButton *addButton_ = nullptr;
    NewFolderButton *addGroupButton_ = nullptr;
    DrawerSearchField *searchField_ = nullptr;
    QLabel *noMatchesLabel_ = nullptr;
    PassthroughView *footer_ = nullptr;
    QMenu *contextMenu_ = nullptr;
    QPointer<UndoDeleteBar> undoBar_;
    QPointer<RenameField> renameField_;
    QTimer undoTimer_;
    SheetTextIndex sheetTexts_;
    SheetFileWatch *indexWatch_ = nullptr; // a child: the index file and the data folder
    bool followPending_ = false;

    std::vector<DrawerRow> rows_;
    QString query_;
    std::optional<Editing> editing_;
    std::optional<bool> shownFoldersEnabled_;
    double headerTop_ = 40;
    bool reloading_ = false;
    bool sheetDragInProgress_ = false;
};

} // namespace devev
