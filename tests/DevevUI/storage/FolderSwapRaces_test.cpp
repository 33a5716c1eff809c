// Another account swapping a folder of a shared data folder ("pages", "deleted", "unsaved") with a
// link to a folder of the user's, over and over, while the library goes about its work: every act
// goes through the folder the library took and holds by its descriptor, so whichever stands at the
// name at any instant, nothing in the user's folder is created, moved, removed or written, and
// nothing of it reaches the data folder, the Trash or the index.
#include "FolderSwapper.h"
#include "StorageTestSupport.h"
#include "TrashTestSupport.h"
#include "platform/FileSystemFaults.h"
#include "platform/Scheduler.h"
#include "storage/PageIndexFile.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;

// The sheets each start finds: three listed, one the index does not list, and those whose
// deletion was pending at the last end (a list another program wrote may name several): each of
// them is one more act at the start on a file of the sheets folder.
constexpr char typedInto[] = "5A0A0000-0000-4000-8000-0000000000A1";
constexpr char deletedForGood[] = "5A0A0000-0000-4000-8000-0000000000B2";
constexpr char deletedAndBack[] = "5A0A0000-0000-4000-8000-0000000000C3";
constexpr char unlisted[] = "5A0A0000-0000-4000-8000-0000000000E5";
constexpr int pendingAtStartCount = 6;
// Kept while the sheets folder took no files, and taken in at each start.
constexpr int keptTextCount = 4;

// Every file of the user's folder holds this mark.
constexpr char usersMark[] = "USERS-OWN-";

enum class Discarding {
    toAFolderBeside, // moved, through the folder given, into a folder beside the data folder
    toTheHomeTrash,  // the library's own: the user's Trash, in the temporary home
    refused,         // left in place, as a Trash that refuses it does: it goes to "deleted"
};

struct SwapRace
{
    const char *name;
    // The folder of the data folder that another account swaps with its link.
    const char *swapped;
    Discarding discarding;
    bool renameFlagsRefused;
    // How many times each round writes each of its two typed sheets and copies one: acts on the
    // sheets folder, which count where that folder is swapped.
    int writes;
    // A file stands in the sheets folder's place for a while each round.
    bool pagesTakeNoFiles;
};

void PrintTo(const SwapRace &race, std::ostream *out)
{
    *out << race.name;
}

class FolderSwapRaceTest : public ::testing::TestWithParam<SwapRace>
{
protected:
    // Bounded by rounds, not by time: each round starts the library and works it while the
    // swapping runs, so a loaded machine runs the same race, only slower. Under the address
    // sanitizer, which looks for faults of memory on the same roads at several times the cost,
    // fewer.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int rounds = 10;
#else
    static constexpr int rounds = 20;
#endif

    // Each round syncs its files to the disk many times over: on a memory file system, where
    // that costs nothing, many rounds fit in little time.
    testing::TemporaryHome home{testing::memoryFileSystem()};
    QString directory = home.library();
    QString indexFile = directory + QStringLiteral("/pages.json");
    Instant clock{1717581600.25};
    std::shared_ptr<platform::ManualScheduler> timers
        = std::make_shared<platform::ManualScheduler>();

    QString users = home.path() + QStringLiteral("/documents");
    QString pagesFolder = directory + QStringLiteral("/pages");
    QString besideFolder = home.path() + QStringLiteral("/discarded");
    QString homeTrash = home.dataHome() + QStringLiteral("/Trash");
    QStringList pendingAtStart;
    QStringList sheets;
    // The names only the user's folder has.
    QStringList usersOwnNames;
    std::map<QString, QByteArray> usersFolderBefore;
    long discardedCount = 0;
    // The text last typed into each sheet of the round.
    std::map<QString, QString> typed;
    // Bytes of the round's files, which are to be found somewhere after it.
    QList<QByteArray> keptBytes;

    void SetUp() override
    {
        for (int k = 1; k <= pendingAtStartCount; ++k)
            pendingAtStart << QStringLiteral("5A0A0000-0000-4000-8000-0000000000D%1").arg(k);
        sheets = QStringList{typedInto, deletedForGood, deletedAndBack, unlisted} + pendingAtStart;
        for (const QString &id : sheets)
            writeUsersFile(id + QStringLiteral(".txt"));
        usersOwnNames
            = {QStringLiteral("secret.txt"), QStringLiteral(".%1.txt.k3x9q.tmp").arg(typedInto)};
        for (const QString &id : pendingAtStart)
            usersOwnNames << QStringLiteral(".%1.txt.m2z8a.tmp").arg(id);
        for (const QString &name : usersOwnNames)
            writeUsersFile(name);
        // The texts kept while the sheets folder took no files: named after their sheet, and
        // those each start finds.
        writeUsersFile(QStringLiteral("Alpha.txt"));
        for (int k = 1; k <= keptTextCount; ++k)
            writeUsersFile(QStringLiteral("Kept %1.txt").arg(k));
        ::chmod(QFile::encodeName(users + QStringLiteral("/secret.txt")).constData(), 0600);
        usersFolderBefore = stateOf(users);

        QDir().mkpath(pagesFolder);
        QDir().mkpath(directory + QLatin1Char('/') + QLatin1String(GetParam().swapped));
        // Kept so that the folder of unsaved texts is never empty, and so never removed.
        if (QLatin1String(GetParam().swapped) == QLatin1String("unsaved"))
            writeBytes(directory + QStringLiteral("/unsaved/keep.md"), "kept");
    }

    void writeUsersFile(const QString &name)
    {
        writeBytes(users + QLatin1Char('/') + name,
                   usersMark + name.toUtf8() + "\nAPI_TOKEN=s3cr3t\n");
    }

    // Whatever an act on the folder would change: each entry's kind, permissions, owner, inode,
    // size, times of change and bytes, and the folder's own times.
    static std::map<QString, QByteArray> stateOf(const QString &folder)
    {
        auto describe = [](const QString &path) {
            struct stat info
            { };
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
                return QByteArray("gone");
            return QByteArray::number(info.st_mode, 8) + " owner " + QByteArray::number(info.st_uid)
                   + " inode " + QByteArray::number(info.st_ino) + " size "
                   + QByteArray::number(info.st_size) + " modified "
                   + QByteArray::number(info.st_mtim.tv_sec) + "."
                   + QByteArray::number(info.st_mtim.tv_nsec) + " changed "
                   + QByteArray::number(info.st_ctim.tv_sec) + "."
                   + QByteArray::number(info.st_ctim.tv_nsec);
        };
        std::map<QString, QByteArray> state{{QStringLiteral("."), describe(folder)}};
        for (const QString &name : testing::folderEntries(folder)) {
            const QString path = folder + QLatin1Char('/') + name;
            state[name] = describe(path) + ": " + readBytes(path);
        }
        return state;
    }

    // How the folder differs from what it was, entry by entry.
    static std::string differences(const std::map<QString, QByteArray> &before,
                                   const std::map<QString, QByteArray> &after)
    {
        QString found;
        auto note = [&](const QString &name, const QByteArray &was, const QByteArray &is) {
            found += QStringLiteral("\n  %1: was [%2], is [%3]")
                         .arg(name, QString::fromUtf8(was), QString::fromUtf8(is));
        };
        for (const auto &[name, was] : before) {
            const auto now = after.find(name);
            if (now == after.end())
                note(name, was, "gone");
            else if (now->second != was)
                note(name, was, now->second);
        }
        for (const auto &[name, is] : after) {
            if (!before.count(name))
                note(name, "nothing", is);
        }
        return found.toStdString();
    }

    // What of the user's folder reached the folder: a file holding its bytes, or an entry named
    // as only the user's folder names one. Links are not followed.
    QStringList leaksInto(const QString &folder) const
    {
        QStringList found;
        QDirIterator entries(folder,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if (usersOwnNames.contains(entries.fileName()))
                found << path + QStringLiteral(" (named as in the user's folder)");
            struct stat info
            { };
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
                && readBytes(path).contains(usersMark))
                found << path + QStringLiteral(" (the user's bytes)");
        }
        return found;
    }

    // Every byte of every regular file of the folder, links not followed.
    static QByteArray allBytesIn(const QString &folder)
    {
        QByteArray all;
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            struct stat info
            { };
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
                all += readBytes(path) + '\0';
        }
        return all;
    }

    QString sheetFile(const QString &id) const
    {
        return pagesFolder + QLatin1Char('/') + id + QStringLiteral(".txt");
    }

    // What each start finds, made while the swapping holds: the index with three sheets and the
    // deletions pending since the last end, their files, one file the index does not list, and
    // versions an ended write left under temporary names.
    void startRound(int round)
    {
        const QString tag = QStringLiteral(" round %1\n").arg(round);
        typed.clear();
        keptBytes.clear();
        QDir(pagesFolder).removeRecursively();
        QFile::remove(pagesFolder);
        QDir(besideFolder).removeRecursively();
        QDir().mkpath(besideFolder);
        QDir(homeTrash).removeRecursively();
        auto keep = [&](const QString &path, const QString &text) {
            writeBytes(path, text.toUtf8());
            keptBytes << text.toUtf8();
        };
        // (The typed sheet's own text is replaced by what is typed.)
        writeBytes(sheetFile(QString::fromLatin1(typedInto)), "Alpha" + tag.toUtf8());
        for (const QString &id : sheets.mid(1))
            keep(sheetFile(id), QStringLiteral("Sheet ") + id + tag);
        keep(pagesFolder + QStringLiteral("/.%1.txt.r%2.tmp").arg(typedInto).arg(round),
             QStringLiteral("Another program's version") + tag);
        for (const QString &id : pendingAtStart) {
            keep(pagesFolder + QStringLiteral("/.%1.txt.q%2.tmp").arg(id).arg(round),
                 QStringLiteral("A version of sheet %1, deleted at the last end").arg(id) + tag);
        }
        writeBytes(indexFile, QStringLiteral(R"({"pages":[{"id":"%1","name":"Alpha","created":1},)"
                                             R"({"id":"%2","name":"Beta","created":2},)"
                                             R"({"id":"%3","name":"Gamma","created":3}],)"
                                             R"("selected":"%1","pendingDelete":["%4"]})")
                                  .arg(typedInto, deletedForGood, deletedAndBack,
                                       pendingAtStart.join(QStringLiteral("\",\"")))
                                  .toUtf8());
        const QString swapped = directory + QLatin1Char('/') + QLatin1String(GetParam().swapped);
        if (QLatin1String(GetParam().swapped) == QLatin1String("deleted")) {
            QDir(swapped).removeRecursively();
            QDir().mkpath(swapped);
        }
        if (QLatin1String(GetParam().swapped) == QLatin1String("unsaved")) {
            for (int k = 1; k <= keptTextCount; ++k) {
                keep(swapped + QStringLiteral("/Kept %1.txt").arg(k),
                     QStringLiteral("Kept while the pages folder took no files, text %1").arg(k)
                         + tag);
            }
        }
    }

    std::unique_ptr<PageLibrary> openLibrary()
    {
        PageLibrary::Discard discard;
        switch (GetParam().discarding) {
        case Discarding::toAFolderBeside:
            discard = [this](const platform::Folder &folder, const QString &name) {
                const QString to = besideFolder + QLatin1Char('/')
                                   + QString::number(++discardedCount) + QLatin1Char('-') + name;
                ::renameat(folder.descriptor(), QFile::encodeName(name).constData(), AT_FDCWD,
                           QFile::encodeName(to).constData());
            };
            break;
        case Discarding::toTheHomeTrash:
            discard = PageLibrary::trash;
            break;
        case Discarding::refused:
            discard = [](const platform::Folder &, const QString &) {};
            break;
        }
        return std::make_unique<PageLibrary>(
            directory, [this] { return clock; }, discard, timers);
    }

    void type(PageLibrary &library, const QString &id, const QString &text)
    {
        const auto store = library.store(id);
        store->load();
        store->textDidChange(text);
        store->flush();
        typed[id] = text;
    }

    // The round's work after the start, while the folder is being swapped: a new sheet, typing
    // into it and into a listed one, copies, a deletion made final, a deletion undone, and, where
    // asked, a while in which a file stands in the sheets folder's place.
    void workOn(PageLibrary &library, int round)
    {
        const QString tag = QStringLiteral(" round %1\n").arg(round);
        const QString created = library.create(clock, false).id;
        for (int write = 1; write <= GetParam().writes; ++write) {
            type(library, QString::fromLatin1(typedInto),
                 QStringLiteral("Typed, write %1").arg(write) + tag);
            type(library, created, QStringLiteral("A new sheet, write %1").arg(write) + tag);
            library.duplicate(QString::fromLatin1(typedInto), clock);
        }
        library.removeForUndo(QString::fromLatin1(deletedForGood));
        library.finalizeDeletion();
        library.removeForUndo(QString::fromLatin1(deletedAndBack));
        library.undoDeletion();
        if (!GetParam().pagesTakeNoFiles)
            return;
        // The text typed meanwhile goes to the data folder's "unsaved", and comes back to its
        // sheet once the folder is back.
        const QString away = directory + QStringLiteral("/pages-away");
        ASSERT_TRUE(QDir().rename(pagesFolder, away));
        writeBytes(pagesFolder, "not a folder");
        const QString text = QStringLiteral("Typed while the pages folder took no files") + tag;
        const auto store = library.store(QString::fromLatin1(typedInto));
        store->textDidChange(text);
        store->flush();
        ASSERT_TRUE(QFile::remove(pagesFolder));
        ASSERT_TRUE(QDir().rename(away, pagesFolder));
        store->load();
        store->flush();
        typed[QString::fromLatin1(typedInto)] = text;
    }

    // With the folders in place again: what was typed is in its sheet's file, every listed sheet
    // reads as its file holds, the index lists what the library lists, and nothing of the round's
    // files was lost.
    void expectConsistent(PageLibrary &library, int round)
    {
        library.flushAll();
        for (const auto &[id, text] : typed) {
            const auto store = library.store(id);
            // A sheet read the instant the link stood at the sheets folder's name reads as
            // unreadable (it leads out), and takes edits again once its file is read again; after
            // a start that met the link, every sheet stays read-only.
            if (store->status().kind == NoteStore::Status::Kind::readOnly) {
                store->load();
                if (store->status().kind == NoteStore::Status::Kind::readOnly) {
                    EXPECT_TRUE(library.indexProblem().has_value())
                        << store->statusText().toStdString();
                }
                continue;
            }
            EXPECT_EQ(store->status(), NoteStore::Status::saved()) << id.toStdString();
            EXPECT_EQ(library.text(id), text) << id.toStdString();
        }
        QStringList listed;
        for (const PageLibrary::Page &page : library.pages()) {
            listed << page.id;
            EXPECT_FALSE(page.name.contains(QLatin1String(usersMark))) << page.name.toStdString();
            if (QFileInfo(sheetFile(page.id)).isFile()) {
                EXPECT_EQ(library.text(page.id).toUtf8(), readBytes(sheetFile(page.id)))
                    << page.name.toStdString();
            }
        }
        EXPECT_TRUE(listed.contains(QLatin1String(typedInto)));
        EXPECT_FALSE(listed.contains(QLatin1String(deletedForGood)));
        EXPECT_TRUE(listed.contains(QLatin1String(deletedAndBack)));
        EXPECT_EQ(library.text(QString::fromLatin1(deletedAndBack)),
                  QStringLiteral("Sheet %1 round %2\n").arg(deletedAndBack).arg(round));
        if (!library.indexProblem()) {
            const auto index = PageLibrary::Index::decode(readBytes(indexFile));
            ASSERT_TRUE(index.has_value());
            QStringList written;
            for (const PageLibrary::Page &page : index->pages)
                written << page.id;
            EXPECT_EQ(written, listed);
        }
        const QByteArray everything
            = allBytesIn(directory) + allBytesIn(besideFolder) + allBytesIn(homeTrash);
        for (const QByteArray &bytes : keptBytes)
            EXPECT_TRUE(everything.contains(bytes)) << "lost: " << bytes.toStdString();
    }
};

TEST_P(FolderSwapRaceTest, NothingOfTheUsersFolderIsActedOnOrTakenInWhateverStandsAtTheName)
{
    platform::FileSystemFaults faults;
    faults.refusesRenameFlags = GetParam().renameFlagsRefused;
    const platform::ScopedFileSystemFaults installed(faults);
    testing::FolderSwapper swapper(directory, QString::fromLatin1(GetParam().swapped), users);
    ASSERT_FALSE(swapper.failure()) << *swapper.failure();
    if (swapper.asAnotherAccount()) {
        struct stat link
        { };
        const QString path = directory + QLatin1Char('/') + swapper.linkName();
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &link), 0);
        EXPECT_EQ(link.st_uid, testing::anotherAccount) << "the link is the other account's own";
    }

    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(
            QStringLiteral("round %1 of %2, %3 swaps so far%4")
                .arg(round)
                .arg(rounds)
                .arg(swapper.swaps())
                .arg(swapper.asAnotherAccount() ? QStringLiteral(" by another account") : QString())
                .toStdString());
        startRound(round);
        swapper.swap();
        // The start makes the pending deletions final, and takes in the leftovers, the unlisted
        // file and the kept texts.
        auto library = openLibrary();
        workOn(*library, round);
        swapper.hold();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(swapper.failure()) << *swapper.failure();
        ASSERT_EQ(swapper.refusedSwaps(), 0) << std::strerror(swapper.lastRefusal());

        ASSERT_EQ(differences(usersFolderBefore, stateOf(users)), "");
        const QStringList leaks
            = leaksInto(directory) + leaksInto(besideFolder) + leaksInto(homeTrash);
        ASSERT_EQ(leaks.join(QLatin1Char('\n')).toStdString(), "");
        expectConsistent(*library, round);
        ASSERT_FALSE(HasFailure());
    }
}

INSTANTIATE_TEST_SUITE_P(
    SwappedFolders, FolderSwapRaceTest,
    ::testing::Values(SwapRace{"Pages", "pages", Discarding::toAFolderBeside, false, 5, false},
                      SwapRace{"PagesWhereRenameFlagsAreRefused", "pages",
                               Discarding::toAFolderBeside, true, 5, false},
                      SwapRace{"PagesWithTheHomeTrash", "pages", Discarding::toTheHomeTrash, false,
                               5, false},
                      SwapRace{"Deleted", "deleted", Discarding::refused, false, 1, false},
                      SwapRace{"UnsavedWhilePagesTakeNoFiles", "unsaved",
                               Discarding::toAFolderBeside, false, 1, true}),
    [](const ::testing::TestParamInfo<SwapRace> &info) { return std::string(info.param.name); });

} // namespace
} // namespace devev
