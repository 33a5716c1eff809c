#pragma once

#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/SystemClock.h"
#include "storage/DataFolder.h"
#include "storage/KnownVersion.h"
#include "storage/NoteStore.h"
#include "support/Instant.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QString>

namespace devev {

// The sheet library of a data folder D: the ordered sheets with their names, colour labels,
// folders and pins, the ordered folders, the selected sheet, one NoteStore per opened sheet and at
// most one deletion that can still be undone. On disk it is the index "D/pages.json" and one text
// file per sheet, "D/pages/<id>.txt" (a sheet never edited has none).
//
// Every operation that changes the library saves the index before it returns; one that finds
// nothing to do (an unknown identifier, an empty name, an index out of range) saves nothing. The
// index never stops the user: a failed write leaves the library in memory as it is, the next save
// tries again, and indexProblem() says why the list is not being kept. Main thread only.
//
// Files are read, written, moved and removed inside D only: nothing is read through a link that
// leads out of it. A "pages" that is such a link is never acted on: its sheets open read-only and
// nothing is saved, and indexProblem() says why.
class PageLibrary
{
public:
    struct Page
    {
        QString id; // a random UUID, upper case; also names the sheet's file
        QString name;
        std::optional<QString> color; // six hexadecimal digits, no "#"
        Instant created;
        std::optional<QString> group; // the folder's identifier
        bool pinned = false;

        bool operator==(const Page &) const = default;
    };

    struct Group
    {
        QString id;
        QString name;
        bool collapsed = false;

        bool operator==(const Group &) const = default;
    };

    // The one deletion that can still be undone: the removed sheet as it was, its former index in
    // pages() and whether it was the selected sheet.
    struct PendingDeletion
    {
        Page page;
        std::size_t index = 0;
        bool wasSelected = false;

        bool operator==(const PendingDeletion &) const = default;
    };

    // The decoded form of "pages.json" (PageIndexFile.h).
    struct Index;

    struct ColorLabel
    {
        const char *name;
        const char *hex; // nullptr for "None"
    };
    // The colour labels offered by the drawer, in menu order.
    static const std::array<ColorLabel, 11> colors;

    using Clock = std::function<Instant()>;
    // Takes a file of a sheet whose deletion became final, by its name in the sheets folder, which
    // is held open.
    using Discard = std::function<void(const platform::Folder &folder, const QString &name)>;

    // When the index of a first run is written: at once, or at `writeWaitingIndex` (or the next
    // save or flush), for a launch that puts its window on screen first. Only the index of an
    // empty first sheet in a folder without one waits: one that takes over the older single
    // sheet, or lists sheets found without an index, is written at once.
    enum class FirstRunIndex { writtenAtOnce, waits };

    // Loads the library of the folder. Without a usable index it starts with one sheet "Sheet 1"
    // (holding the text of the older single sheet "note.txt" when there is one); it always ends
    // with at least one sheet and a selected one. The stores wait to save on the scheduler's
    // timers, Qt's unless given. No index larger than `largestIndexSize` is read or written
    // (Index::largestFileSize unless given: tests give less, to reach it with a few sheets).
    explicit PageLibrary(QString directory, Clock now = platform::currentInstant,
                         Discard discard = trash,
                         std::shared_ptr<platform::Scheduler> scheduler = nullptr,
                         FirstRunIndex firstRunIndex = FirstRunIndex::writtenAtOnce,
                         std::optional<qint64> largestIndexSize = std::nullopt);
    ~PageLibrary();
    PageLibrary(const PageLibrary &) = delete;
    PageLibrary &operator=(const PageLibrary &) = delete;

    // The default discard: moves the file to the user's Trash; a failure is ignored.
    static void trash(const platform::Folder &folder, const QString &name);

    const QString &directory() const { return directory_; }
    // The data folder, held open (DataFolder.h).
    const std::shared_ptr<DataFolder> &dataFolder() const { return data_; }
    const std::vector<Page> &pages() const { return pages_; }
    const std::vector<Group> &groups() const { return groups_; }
    const std::optional<QString> &selectedID() const { return selectedID_; }
    const std::optional<PendingDeletion> &pendingDeletion() const { return pendingDeletion_; }

    // Called with the file of a sheet whose deletion becomes final; the self-check replaces it.
    void setDiscard(Discard discard) { discard_ = std::move(discard); }
    // The clock the index file's modification times are held against; the system's unless
    // replaced.
    void setFileClock(KnownVersion::Clock clock) { fileClock_ = std::move(clock); }
    // Called when a new index is written beside the old one, just before it takes its place: the
    // moment another program's rename into place is seen only as the new one goes in (tests put
    // such a version there).
    std::function<void()> beforeIndexPlaced;

    // The sheet's store, made on first use and kept. It does not check that the identifier names a
    // sheet, and neither loads nor flushes the store. A store that finds its folder gone has the
    // index written again with its file, and one that finds its file changed by another program
    // has that version kept as a sheet of its own before it writes. A store that makes its file
    // again after another program's index dropped the sheet has the sheet listed again, under its
    // name.
    std::shared_ptr<NoteStore> store(const QString &id);
    // Writes the index of a first run that waits (FirstRunIndex::waits); nothing otherwise.
    void writeWaitingIndex();
    bool indexWaits() const { return indexWaits_; }
    // Writes every store's pending edit, and the index when it waits or was not kept.
    void flushAll();
    // The same, with the stores telling no one of their new status: the process is ending and the
    // window may be gone with its display.
    void flushAllSilently();
    // The sheets whose store still holds an edit it could not write, in list order.
    std::vector<Page> unsavedPages() const;
    // Called when another program's version of a sheet was kept as a new sheet after it, with the
    // sheet and the new one.
    std::function<void(const Page &sheet, const Page &kept)> onChangedVersionKept;
    // Called when a sheet's text could not be written to its own file (a folder stands in its
    // place) and was written as a new sheet after it instead, with the sheet and the new one.
    // (When the sheets folder itself takes no files, the text goes to a file of the data folder,
    // and the sheet's status says which.)
    std::function<void(const Page &sheet, const Page &copy)> onUnwritableTextKept;
    // Writes text the window kept of the sheet while another program left its file unreadable,
    // which is nowhere else, where text the sheet's file cannot take goes: a new sheet after it
    // (onUnwritableTextKept tells), or a file of the data folder when the sheets folder takes no
    // files. The sheet's own file stays as it is. Gives the sentence that says where, or nothing
    // when the sheet is not listed or the text could not be written.
    std::optional<QString> keepTextOfUnreadableFile(const QString &id, const QString &text);
    // The text of the sheet's file ("" when missing or unreadable); it reads the file, not a
    // store's pending edit.
    QString text(const QString &id) const;
    void save();

    // Reads the index when another program wrote it since this library last read or wrote it (or
    // when it could not be read until now), and takes in its changes; then writes the library's
    // own list when that holds more than the index does. The window calls it when the index's
    // folder changes.
    void takeInIndexWrittenElsewhere();
    // Called when an index another program wrote changed the sheets, the folders or the selection,
    // or a sheet it dropped was listed again; the open sheet may be gone from the list.
    std::function<void()> onListChangedElsewhere;

    // Why the index is not being kept, or nothing while it is: an index that exists but cannot be
    // read is never replaced until it reads again, and a write can fail. The window shows it in
    // place of "Saved".
    const std::optional<QString> &indexProblem() const { return indexProblem_; }
    // Called with the new problem (or nothing) whenever it changes.
    std::function<void(const std::optional<QString> &)> onIndexProblem;
    // How many sheet files in "pages" the start found missing from the index (or without a usable
    // one), and added to the library so that nothing anyone wrote is out of reach; how many it left
    // out because they are links that lead out of the data folder; how many it left unlisted
    // because the index listing them would be larger than a start reads back (the newest); and the
    // sentence that tells the user so (nothing when none was added or left out, or only added while
    // the index is not kept).
    std::size_t recoveredCount() const { return recoveredCount_; }
    std::size_t skippedCount() const { return skippedCount_; }
    std::size_t leftUnlistedCount() const { return leftUnlistedCount_; }
    std::optional<QString> recoveryNotice() const;
    // The sheet's file as it reads now, within the bounds of a sheet (SheetFile.h), and its
    // identity: for the drawer's search, which reads the file, not a store's pending edit.
    Expected<sheetfile::Bytes, platform::ReadFailure> sheetBytes(const QString &id) const;
    std::optional<platform::FileIdentity> sheetIdentity(const QString &id) const;

    // The folder of the data folder that keeps the files of deleted sheets the discard function
    // left in place (the Trash refused them), so that no start lists them again.
    QString deletedFolder() const;
    // Called when a deleted sheet's file stayed, with the sheet's name and the folder that now
    // holds the file ("pages" itself when it could not be moved either).
    std::function<void(const QString &name, const QString &folder)> onDeletedFileKept;
    // The folder that holds the file of a deletion made final at this start that the discard
    // function left in place, or nothing.
    const std::optional<QString> &deletedFileKeptAtStart() const { return deletedFileKeptAtStart_; }

    // Queries.
    std::optional<Page> selected() const;
    std::vector<Page> pinnedPages() const;
    // The sheets of the folder, or the loose sheets for nothing, in list order, pinned ones too.
    std::vector<Page> pages(const std::optional<QString> &group) const;

    // Sheet and folder operations.
    void select(const QString &id);
    Page create(Instant now, bool joinOpenFolder);
    Group createGroup();
    void place(const QString &id, const std::optional<QString> &group,
               const std::optional<QString> &before);
    void setCollapsed(const QString &groupID, bool collapsed);
    void renameGroup(const QString &groupID, const QString &name);
    void rename(const QString &id, const QString &name);
    std::optional<Page> duplicate(const QString &id, Instant now);
    static QString copyName(const QString &name, const std::set<QString> &taken);
    // The names of the sheet that keeps another program's version of the named one, and of the
    // sheet that keeps the text its own file could not take: one line each.
    static QString keptVersionName(const QString &name, const std::set<QString> &taken);
    static QString movedTextName(const QString &name, const std::set<QString> &taken);
    void setColor(const QString &id, const std::optional<QString> &hex);
    void setPinned(const QString &id, bool pinned, const std::optional<QString> &before);
    void ungroup(const QString &groupID);
    void move(std::ptrdiff_t from, std::ptrdiff_t to);
    void moveGroup(std::ptrdiff_t from, std::ptrdiff_t to);

    // Deletion with one undo.
    std::optional<PendingDeletion> removeForUndo(const QString &id);
    std::optional<Page> undoDeletion();
    void finalizeDeletion();

private:
    // A random UUID in its upper-case text form.
    static QString newIdentifier();
    void load();
    void startFresh();
    // A first start that also brings back the sheet files an index no longer lists.
    void startFreshRecovering();
    // Adds every sheet file of "pages" that no sheet names (nor one of `set aside`, a deletion
    // made final at this start), oldest first, named by its first line or "Recovered N", as long
    // as the index listing them stays within what a start reads. Before that, what the end of an
    // earlier process left under temporary names is taken in (below).
    void recoverUnlistedSheets(const std::set<QString> &setAside = {});
    // Temporary files an earlier process left: the new file of a write it did not finish, or what
    // stood in a file's place, swapped out as its write went in and not yet kept. None is removed
    // while what it holds is nowhere else in the folder. An index missing from its place gets the
    // newest one back (a write on a file system that cannot swap moves the old one aside first).
    void putLeftoverIndexInPlace();
    // Each index left so adds the sheets it lists with a file that the library lacks (not those of
    // `setAside`), with their names and folders; one that cannot be read as an index is kept
    // aside as an unreadable one. They are removed once the index in place lists what they added.
    // The sheets whose deletion a list this library was writing had made pending are made final
    // and join `setAside`.
    void takeInLeftoverIndexes(std::set<QString> &setAside);
    void removeTakenInLeftoverIndexes();
    // Each sheet file left so: removed when empty or the same as the sheet's file; put in the
    // sheet's place when the sheet has no file (the newest first); discarded with the sheet's own
    // when the sheet's deletion was made final at this start; otherwise a sheet of its own, listed
    // after the sheet as its Disk Version (or with the unlisted files, when the sheet is unlisted).
    void takeInSheetLeftovers(const std::set<QString> &setAside);
    // Adds a sheet after the given one, with its colour and folder and a name made from its name,
    // once `place` has put a file at the new sheet's path (false when it could not); gives the
    // sheet and the new one.
    using NameMaker = QString (*)(const QString &name, const std::set<QString> &taken);
    std::optional<std::pair<Page, Page>>
    addSheetAfter(const QString &id, NameMaker name,
                  const std::function<bool(const QString &fileName)> &place);
    // Moves the file another program changed under the sheet's store (by its name in the sheets
    // folder the store holds) to a new sheet after it.
    bool keepChangedVersion(const QString &id, const platform::Folder &folder, const QString &name);
    // Writes the text the sheet's file cannot take as a new sheet after it, or, when the sheets
    // folder takes no files (a file stands in its place), as a file of the data folder named
    // after the sheet; gives the sentence that says where, or nothing when it could not be
    // written.
    std::optional<QString> keepUnwritableText(const QString &id, const QByteArray &text);
    // A sheet's text that went to the folder of unsaved texts (its sheets folder taking no files)
    // is written to its own file again: that copy goes, when it still holds the text.
    void removeMovedTextCopy(const QString &id, const QByteArray &text);
    // The folder of the data folder that takes a sheet's text while the sheets folder takes no
    // files ("unsaved"), and the start's take of its texts: sheets, named by their files.
    static const QString &unsavedFolderName();
    void takeInUnsavedTexts(const platform::Folder &root, const platform::Folder &pages);
    // Reads the index when another program wrote it since this library last read or wrote it, or
    // whenever it could not be read or kept aside before (a change of its permissions does not
    // show in its identity), and takes in its changes. One it cannot decode is kept aside. Gives
    // why the index may not be replaced, when it may not: it cannot be read, or it could not be
    // kept aside. `lookedAgain`, when given, says whether the index was read or found gone.
    std::optional<QString> mergeIndexWrittenElsewhere(const platform::Folder &root,
                                                      bool *lookedAgain = nullptr);
    // What an index found at a path is: the index another program put in place (the index, or one
    // swapped out of its place as the library's own went in), whose changes since the library last
    // read or wrote the index are taken in, removals included; or one left behind by an earlier
    // process, which can only add sheets and folders.
    enum class OtherIndex { leftBehind, current };
    // The same for the bytes of the index at the name in the data folder.
    std::optional<QString> mergeIndexBytes(const platform::Folder &root, const QString &name,
                                           const Expected<QByteArray, platform::ReadFailure> &bytes,
                                           OtherIndex kind = OtherIndex::leftBehind);
    // What the status line says while the index is not kept.
    static const QString &unreadableIndexProblem();
    static const QString &indexNotKeptAsideProblem();
    static const QString &indexLeadsOutProblem();
    static const QString &pagesLeadOutProblem();
    static const QString &indexTooLargeProblem();
    // Reads the index and makes the library from it (load() less what it does around it).
    void loadIndex();
    // The sheets folder to act on (write, move, remove): a real folder inside the data folder,
    // made when missing and asked; why not otherwise ("pages" leading out of the data folder is
    // never acted on).
    Expected<platform::Folder, platform::FolderError> sheetsFolder(bool make = false) const;
    // The folder the sheet files are read beneath (the data folder, or the folder "pages" leads
    // to when it leads out of it), and a sheet file's path below it.
    Expected<platform::Folder, platform::FolderError> readingFolder() const;
    QString readingPath(const QString &id) const;
    // Adds the sheets and folders of the other index that the library lacks and did not remove.
    void mergeIndex(const Index &other);
    // Takes in the index another program put in place, against the index as the library last read
    // or wrote it: each change the other program made to a sheet or folder that the library left
    // as it was is taken, the library's own changes are kept, and a sheet the other index dropped
    // goes, unless its store holds text not yet written (or wrote its file again since).
    // `made`: the other index file's identity, whose time tells which sheet files are newer.
    void takeInCurrentIndex(const Index &theirs,
                            const std::optional<platform::FileIdentity> &made = std::nullopt);
    // The index file now holds the library's lists (it was read or written): they are what the
    // next merge compares both sides with. `listed` names the sheets the file itself lists (all
    // of them unless given).
    void rememberAsWritten(std::optional<std::set<QString>> listed = std::nullopt);
    // What the file of a sheet whose deletion is final becomes: handed to the discard function;
    // when it stays (the Trash refused it), moved to deletedFolder(). Gives the folder holding
    // it when it stayed.
    std::optional<QString> discardFile(const QString &id);
    // The same for another file of the sheet (a version of it left under a temporary name), by its
    // name in the sheets folder.
    std::optional<QString> discardFile(const QString &id, const QString &fileName);
    void writeListNotKept();
    // The index save() writes for the library as it is.
    Index indexToWrite() const;
    // Hands the files of deletions made final while the sheets folder was away to the discard
    // function, once it is back.
    void finishDiscards();
    // A store wrote its sheet's file again after another program removed it.
    void sheetFileRecreated(const QString &id);
    // A store wrote the first file of its sheet.
    void sheetFileFirstWritten(const QString &id);
    // Whether the index is no longer what this library last read or wrote.
    bool indexChangedSinceKnown();
    QString indexFile() const;
    static const QString &indexName();
    static QString sheetFileName(const QString &id);
    std::int64_t nanosecondsNow() const;
    // Another program's index, swapped out as this library's went in (`displaced`): it goes back in
    // place at once and its changes are taken in; gives why the index may no longer be written,
    // when it may not. `theirsAside` names where theirs stays when it could not go back.
    std::optional<QString>
    putBackIndexWrittenElsewhere(const platform::Folder &root,
                                 const platform::StagedFile::Displaced &displaced,
                                 std::optional<QString> &theirsAside);
    std::set<QString> names() const;
    void setIndexProblem(std::optional<QString> problem);
    QString pagesFolder() const;
    QString pageFile(const QString &id) const;
    std::optional<std::size_t> indexOfPage(const QString &id) const;
    std::optional<std::size_t> indexOfGroup(const QString &id) const;
    bool hasGroup(const std::optional<QString> &id) const;

    QString directory_;
    std::shared_ptr<DataFolder> data_;
    std::vector<Page> pages_;
    std::vector<Group> groups_;
    std::optional<QString> selectedID_;
    std::map<QString, std::shared_ptr<NoteStore>> stores_;
    Discard discard_;
    std::optional<PendingDeletion> pendingDeletion_;
    Clock now_;
    KnownVersion::Clock fileClock_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    // The store of the pending deletion's sheet, closed until an undo brings the sheet back.
    std::shared_ptr<NoteStore> closedStore_;
    // False after an index that exists could not be read, or could not be kept aside when it could
    // not be decoded: nothing may replace it then.
    bool indexWritable_ = true;
    FirstRunIndex firstRunIndex_;
    // The largest index read or written.
    qint64 largestIndexSize_;
    // A first run's index not yet written (FirstRunIndex::waits).
    bool indexWaits_ = false;
    std::optional<QString> indexProblem_;
    std::size_t recoveredCount_ = 0;
    // A deletion a list the end of a process cut short had made pending was made final at this
    // start: the list is written without the sheet.
    bool deletedAtStartFromLeftover_ = false;
    // The index in place at this start is a list of this library's own that the end of a process
    // cut short, put there for want of any other.
    bool cutShortListInPlace_ = false;
    std::size_t skippedCount_ = 0;
    std::size_t leftUnlistedCount_ = 0;
    // "pages" leads out of the data folder: the library reads its sheets but writes nothing.
    bool pagesLeadOut_ = false;
    // What the index file was when this library last read or wrote it (nothing known before
    // either).
    KnownVersion knownIndex_;
    // The sheets and folders this library removed: an index another program wrote before that
    // must not bring them back.
    std::set<QString> removedPages_;
    std::set<QString> removedGroups_;
    // The lists as the index file held them when this library last read or wrote it (with the
    // sheets a start found unlisted), the sheets the file itself listed, and the deletion it
    // recorded: the common ancestor of the library's lists and of an index another program writes.
    std::vector<Page> writtenPages_;
    std::vector<Group> writtenGroups_;
    std::set<QString> writtenListed_;
    std::optional<QString> writtenPendingDelete_;
    // The sheets whose store made their file again since then.
    std::set<QString> recreatedSinceWritten_;
    // Sheets another program's index dropped while this library held a store of theirs: listed
    // again when that store writes their file again.
    std::map<QString, Page> droppedElsewhere_;
    std::optional<QString> deletedFileKeptAtStart_;
    // Sheets whose deletion became final while the sheets folder was away: their files go to the
    // discard function once it is back (and at the next start, through the index's
    // "pendingDelete").
    std::set<QString> undiscarded_;
    // The files of the folder of unsaved texts that hold a sheet's text its own file could not
    // take, by sheet.
    std::map<QString, QString> movedTextFiles_;
    // Indexes an earlier process left under temporary names (their names in the data folder),
    // taken in at this start.
    std::vector<QString> takenInLeftoverIndexes_;
};

} // namespace devev
