#pragma once

// The run of the storage model (StorageModel.h): the application's storage objects over a real
// temporary data folder, the steps of the user, of another program, of the file system and of the
// process, and the checks after each step. Its parts: the process and the user
// (StorageModel.cpp), another program (StorageModelOther.cpp) and what must hold
// (StorageModelChecks.cpp).
#include "StorageModel.h"
#include "platform/DataFolderLock.h"
#include "platform/FileSystemFaults.h"
#include "platform/Folder.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

namespace devev::testing::model {

using StoreStatus = NoteStore::Status::Kind;

// Where the run's folders go: a file system in memory when there is one (the application syncs
// every write, which a disk makes slow), else the usual temporary folder.
QString scratchRoot();
QByteArray fileBytes(const QString &path);
bool isFile(const QString &path);
bool isLink(const QString &path);
// An identifier of a sheet or folder another program makes: fixed by the step, so that a replay
// lists the same files in the same order.
QString madeIdentifier(int kind, int number);
// The text cut to a number of UTF-8 bytes (never inside a character) and filled up to it with
// letters: another program's version of the same size as the file it writes over.
QByteArray ofSize(const QByteArray &bytes, qsizetype size);
// What the file of the user's outside the data folder holds.
extern const QByteArray outsideSecret;

class ModelRun
{
public:
    ModelRun();
    ~ModelRun();
    ModelRun(const ModelRun &) = delete;
    ModelRun &operator=(const ModelRun &) = delete;

    Outcome run(const Steps &steps);

private:
    // A text some writer completed that must stay reachable: in the file of a listed sheet (or
    // of the deletion that can still be undone, the Trash, the folder of deleted files), or, once
    // another program destroyed it on the disk or the store wrote over it knowingly, as the
    // editor's text or an undo step of the open sheet.
    struct Obligation
    {
        QByteArray text;
        bool onDisk = true;
        QString origin; // "app <id>" for the latest text the application wrote of a sheet
    };

    // The process.
    void launch();
    std::vector<QByteArray> indexesTheNextStartMayRead() const;
    bool fileSurelyNewerThanIndex(const QString &id) const;
    void die();
    void onChange(long change);
    // The user.
    void perform(const Step &step);
    void openSheet(QString id);
    void type(const QString &text);
    void undo();
    void redo();
    void handToStore();
    void noteTextTakenBack();
    void noteHanded();
    void keepTextOfUnreadableFile();
    void quit();
    void removeSheet(int which);
    // The window's watches.
    void watch();
    void follow();
    void keepLastSheet();
    void noteFilesOfSheetsDropped(const std::set<QString> &listedBefore);
    // Another program.
    void performOther(const Step &step, bool inRace);
    void performOtherNow(const Step &step, bool inRace);
    void editIndexInPlace(const Step &step);
    void restoreIndexSnapshot();
    void movePagesAway();
    void putPagesBack();
    void plantLink(const Step &step);
    // The user's drawer.
    void renameSheet(const Step &step);
    void fileSheet(const Step &step);
    QString otherTarget(int which);
    // Gives whether the file written stands at the path once written.
    bool writeTheirFile(const QString &path, const QByteArray &bytes, qsizetype cut = 0,
                        const std::function<void()> &between = {});
    void coarsen(int fd) const;
    std::optional<QJsonObject> theirIndex() const;
    void writeTheirIndex(const QJsonObject &index);
    void discard(const platform::Folder &folder, const QString &name);
    // The model.
    void collectSaves();
    void destroyedByOther(const QByteArray &text);
    void addObligation(const QByteArray &text, const QString &origin);
    void dropEditorOnly();
    std::set<QByteArray> listedTexts() const;
    std::set<QByteArray> editorTexts() const;
    std::set<QString> listedIds() const;
    void check();
    // The checks of what another program planted or moved: nothing outside the data folder is
    // read into it or changed, and what went to the data folder comes back with its folder.
    void checkOutside();
    void checkDiskVersions(const std::set<QString> &listed);
    void checkTextsInTheDataFolder();
    void traceStep(const Step &step) const;
    void traceFolder(const QString &when) const;
    void fail(const QString &check, const QString &what);
    // A sheet the library keeps out in this run, whatever list names it: the user deleted it
    // here, or this start made its deletion final (or found it dropped by another program's
    // list), and the library has not listed it again since. A name or folder a list gives it is
    // no one's.
    bool keptOutByLibrary(const QString &id) const
    {
        return (deletedThisLaunch_.count(id) || id == pendingId_ || keptOutThisRun_.count(id))
               && !listedIds().count(id);
    }
    void deleted(const QString &id)
    {
        deletedForGood_.insert(id);
        deletedThisLaunch_.insert(id);
    }

    // A sheet's file: in the sheets folder, or where another program moved that folder.
    QString sheetFile(const QString &id) const
    {
        return (pagesAway_ ? away_ : data_ + QStringLiteral("/pages")) + QLatin1Char('/') + id
               + QStringLiteral(".txt");
    }

    QTemporaryDir root_{scratchRoot()};
    QString data_ = root_.filePath(QStringLiteral("data"));
    QString trash_ = root_.filePath(QStringLiteral("trash"));
    QString scratch_ = root_.filePath(QStringLiteral("elsewhere"));
    QString runtimeA_ = root_.filePath(QStringLiteral("runtime-a"));
    QString runtimeB_ = root_.filePath(QStringLiteral("runtime-b"));
    QString cache_ = root_.filePath(QStringLiteral("cache"));
    // Another program's own folders: where it moves the sheets folder, and files of the user's
    // outside the data folder that its links lead to.
    QString away_ = root_.filePath(QStringLiteral("pages-away"));
    QString outside_ = root_.filePath(QStringLiteral("outside"));

    // The file system.
    bool refusesFlags_ = false;
    int timestampSeconds_ = 0;
    bool trashRefuses_ = false;
    // The process.
    std::unique_ptr<platform::FileSystemFaults> faults_;
    std::unique_ptr<platform::ScopedFileSystemFaults> installed_;
    std::shared_ptr<platform::ManualScheduler> timers_;
    std::unique_ptr<platform::DataFolderLock> lock_;
    std::unique_ptr<PageLibrary> library_;
    std::shared_ptr<NoteStore> store_;
    QString openId_;
    double clock_ = 1717581600.0;
    // The editor.
    QString text_;
    std::vector<QString> undo_;
    std::vector<QString> redo_;
    // Texts handed to stores and not yet seen written.
    std::map<QString, std::pair<std::shared_ptr<NoteStore>, QString>> handed_;
    // What the editor held when each of them was handed: what their write takes over knowingly.
    std::map<QString, std::set<QByteArray>> handedWhileEditorHeld_;
    // The same for texts that went elsewhere (the sheet's file could not take them), until they
    // come back to the sheet's file.
    std::map<QString, std::set<QByteArray>> movedAwayWhileEditorHeld_;
    // Sheets of this process whose last written text went elsewhere: it waits to come back.
    std::set<QString> textWentElsewhere_;
    // Leftovers of cut-short writes in the sheets folder that no start has seen yet.
    std::set<QString> unfinishedUnseen_;
    std::optional<QString> pendingId_;
    // Texts the stores held unwritten when the process ended, by sheet.
    std::map<QString, QByteArray> unsavedAtEnd_;
    std::set<QByteArray> editorAtEnd_;
    // A step of another program that happens at one of the application's changes.
    std::optional<Step> racing_;
    long raceAt_ = 0;
    std::size_t racingSince_ = 0;
    bool inRace_ = false;
    // How many acts another program made: one made in the midst of the user's (a race) leaves a
    // merge of both.
    long otherActs_ = 0;

    // The model.
    std::vector<Obligation> obligations_;
    std::set<QString> unlistedElsewhere_; // sheet files another program added without listing
    std::set<QString> addedElsewhere_;    // sheets another program listed, not yet looked at
    std::set<QString> deletedForGood_;
    std::set<QString> deletedThisLaunch_;
    // Sheets whose deletion this run's start made final (the library keeps them out meanwhile).
    std::set<QString> keptOutThisRun_;
    std::map<QString, bool> droppedElsewhere_; // sheet → whether it held text waiting then
    // The name and folder each sheet was last given, by the user or another program.
    std::map<QString, QString> expectedNames_;
    std::map<QString, std::optional<QString>> expectedGroups_;
    // Folders the user made.
    std::vector<QString> userGroups_;
    // Every version another program completed: what a "Disk Version" may hold.
    std::set<QByteArray> otherWritten_;
    std::set<QString> diskVersionsSeen_;
    // Texts of each sheet this application wrote over with a newer one of its own, in one
    // process, and the last text this process wrote of each sheet.
    std::map<QString, std::set<QByteArray>> replacedByApp_;
    std::map<QString, QByteArray> writtenThisProcess_;
    // A sync tool's copy of the index, with its time; and the sheets an older list it brings back
    // must not hide (their files written after it was made), until the drawer looks.
    std::optional<std::pair<QByteArray, timespec>> snapshot_;
    std::set<QString> mustStay_;
    bool pagesAway_ = false;
    bool indexLinked_ = false;
    bool watchDue_ = false;
    // What another program destroyed while one act of the application was under way.
    std::set<QByteArray> destroyedDuringAct_;
    // The editor kept its text and history through a file that could not be read.
    bool keptThroughUnreadableFile_ = false;
    // DEVEV_MODEL_TRACE=1: each step, the list and the open sheet on standard error.
    bool trace_ = qEnvironmentVariableIntValue("DEVEV_MODEL_TRACE") != 0;
    bool listChanged_ = false; // the drawer follows once the step's work is done
    std::size_t stepIndex_ = 0;
    int trashed_ = 0;
    int made_ = 0; // sheets another program made
    std::optional<std::pair<QString, QString>> failure_;
};

} // namespace devev::testing::model
