#include "StorageTestSupport.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::readBytes;
using testing::setModified;
using testing::spinUntil;
using testing::writeBytes;
using Kind = NoteStore::Status::Kind;
using namespace std::chrono_literals;

class NoteStoreTest : public ::testing::Test
{
protected:
    testing::TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/pages");
    QString file = folder + QStringLiteral("/0A1B2C3D-0000-4000-8000-000000000001.txt");
    std::vector<NoteStore::Status> reported;
    std::shared_ptr<platform::ManualScheduler> clock
        = std::make_shared<platform::ManualScheduler>();

    std::unique_ptr<NoteStore> makeStore(const QString &path,
                                         std::shared_ptr<platform::Scheduler> scheduler)
    {
        auto store = std::make_unique<NoteStore>(path, std::move(scheduler));
        QObject::connect(store.get(), &NoteStore::statusChanged,
                         [this](const NoteStore::Status &status) { reported.push_back(status); });
        return store;
    }
    // A store whose save waits on the test's clock.
    std::unique_ptr<NoteStore> makeStore(const QString &path) { return makeStore(path, clock); }
};

// The whole road through Qt's own timer, as the application runs it.
TEST_F(NoteStoreTest, AnEditIsSavedHalfASecondLater)
{
    auto store = makeStore(file, nullptr);
    EXPECT_EQ(store->load(), QString());
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
    EXPECT_EQ(store->saveDelay(), 0.5);
    EXPECT_FALSE(QFileInfo::exists(folder)); // neither made nor loaded touched a file

    QElapsedTimer clock;
    clock.start();
    store->textDidChange(QStringLiteral("750 g to lb\n"));
    EXPECT_EQ(store->statusText(), "Edited");
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(file); }, 10000));
    EXPECT_GE(clock.elapsed(), 450);

    EXPECT_EQ(readBytes(file), "750 g to lb\n");
    EXPECT_EQ(store->statusText(), "Saved");
    EXPECT_EQ(reported, (std::vector{NoteStore::Status::edited(), NoteStore::Status::saved()}));
}

TEST_F(NoteStoreTest, ARunOfEditsIsWrittenOnceAfterTheLast)
{
    auto store = makeStore(file);
    for (int i = 1; i <= 10; ++i) {
        store->textDidChange(QStringLiteral("line %1").arg(i));
        clock->advance(100ms);
        ASSERT_FALSE(QFile::exists(file)) << "written after edit " << i;
    }
    clock->advance(399ms);
    EXPECT_FALSE(QFile::exists(file)) << "written before half a second after the last edit";
    clock->advance(1ms);
    EXPECT_EQ(store->status().kind, Kind::saved);
    EXPECT_EQ(readBytes(file), "line 10");
    EXPECT_EQ(reported, (std::vector{NoteStore::Status::edited(), NoteStore::Status::saved()}));
}

TEST_F(NoteStoreTest, ContinuousTypingIsWrittenTwoSecondsAfterTheFirstEditNotYetWritten)
{
    auto store = makeStore(file);
    EXPECT_EQ(store->longestSaveDelay(), 2.0);
    // A key every tenth of a second: the pause after the last edit never comes.
    std::vector<QByteArray> written;
    for (int i = 0; i < 50; ++i) {
        store->textDidChange(QStringLiteral("line %1").arg(i));
        clock->advance(100ms);
        if (QFile::exists(file) && (written.empty() || readBytes(file) != written.back()))
            written.push_back(readBytes(file));
    }
    // Written at 2 s with the edit of 1.9 s, and 2 s after the next edit, at 4 s.
    EXPECT_EQ(written, (std::vector<QByteArray>{"line 19", "line 39"}));
    // The last edit came at 4.9 s: the usual pause after it ends at 5.4 s.
    clock->advance(399ms);
    EXPECT_EQ(readBytes(file), "line 39");
    clock->advance(1ms);
    EXPECT_EQ(readBytes(file), "line 49");
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
}

TEST_F(NoteStoreTest, AnEditThatCouldNotBeWrittenIsWhatTheSheetReadsUntilItIs)
{
    writeBytes(file, "rent = 1200\n");
    auto store = makeStore(file);
    ASSERT_EQ(store->load(), "rent = 1200\n");
    store->textDidChange(QStringLiteral("rent = 1200\nfood = 300"));
    {
        const testing::FileSizeLimit fullDisk(4);
        store->flush();
    }
    ASSERT_EQ(store->status().kind, Kind::failed);
    EXPECT_TRUE(store->hasUnsavedText());
    // The sheet opened again shows what was typed, not the older file.
    EXPECT_EQ(store->load(), "rent = 1200\nfood = 300");
    EXPECT_EQ(store->status().kind, Kind::failed);

    store->flush();
    EXPECT_FALSE(store->hasUnsavedText());
    EXPECT_EQ(readBytes(file), "rent = 1200\nfood = 300");
    EXPECT_EQ(store->load(), "rent = 1200\nfood = 300");
}

// An edit whose text is read when it is written: the text as it stands then, read once; a store
// let go (a deleted sheet) reads it all the same when flushed, before the text becomes another's.
TEST_F(NoteStoreTest, AnEditReadLaterWritesTheTextAsItStandsWhenWritten)
{
    auto store = makeStore(file);
    QString editor = QStringLiteral("rent = 1200");
    int reads = 0;
    const auto source = [&] {
        ++reads;
        return editor;
    };
    store->textDidChange(source);
    EXPECT_EQ(store->status(), NoteStore::Status::edited());
    EXPECT_TRUE(store->hasUnsavedText());
    editor += QStringLiteral("\nfood = 300");
    store->textDidChange(source);
    EXPECT_EQ(reads, 0);
    clock->advance(500ms);
    EXPECT_EQ(readBytes(file), "rent = 1200\nfood = 300");
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(store->status(), NoteStore::Status::saved());

    // A failed write keeps the text it read; the source may be another sheet's by then.
    store->textDidChange(source);
    editor = QStringLiteral("typed");
    {
        const testing::FileSizeLimit fullDisk(4);
        store->flush();
    }
    ASSERT_EQ(store->status().kind, Kind::failed);
    editor = QStringLiteral("another sheet");
    EXPECT_EQ(store->load(), "typed");
    store->flush();
    EXPECT_EQ(readBytes(file), "typed");
    EXPECT_EQ(reads, 2);

    // Closed, it writes nothing, but reads the text when flushed.
    store->textDidChange(source);
    editor = QStringLiteral("deleted sheet's text");
    store->close();
    store->flush();
    editor = QStringLiteral("another sheet");
    store->reopen();
    store->flush();
    EXPECT_EQ(readBytes(file), "deleted sheet's text");
}

struct OutsideChange
{
    const char *name;
    std::function<void(const QString &path)> make;
};

TEST_F(NoteStoreTest, AVersionAnotherProgramWroteIsNeverWrittenOverUnseen)
{
    const OutsideChange changes[] = {
        {"appended in place",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("\nadded outside");
         }},
        {"replaced by a rename",
         [](const QString &path) {
             writeBytes(path + ".new", "replaced outside");
             ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(),
                                   QFile::encodeName(path).constData()),
                       0);
         }},
        {"written where there was no file",
         [](const QString &path) {
             QFile::remove(path);
             writeBytes(path, "created outside");
         }},
    };
    for (const OutsideChange &change : changes) {
        SCOPED_TRACE(change.name);
        QDir(folder).removeRecursively();
        const bool startsWithFile
            = std::string_view(change.name) != "written where there was no file";
        if (startsWithFile)
            writeBytes(file, "typed in DEVEV");
        auto store = makeStore(file);
        store->load();
        EXPECT_FALSE(store->changedOnDisk());
        change.make(file);
        const QByteArray outside = readBytes(file);
        EXPECT_TRUE(store->changedOnDisk());

        // Nobody to keep it: nothing is written, and the edit waits.
        store->textDidChange(QStringLiteral("typed in DEVEV, then more"));
        store->flush();
        EXPECT_EQ(store->status(),
                  NoteStore::Status::failed("Not saved: another program changed this sheet"));
        EXPECT_EQ(readBytes(file), outside);

        // The owner moves it away: then the edit is written.
        QString kept;
        store->keepChangedFile = [&](const platform::Folder &folder, const QString &name) {
            kept = folder.pathOf(name) + ".kept";
            return folder.rename(name, name + ".kept") == 0;
        };
        store->flush();
        EXPECT_EQ(store->status(), NoteStore::Status::saved());
        EXPECT_EQ(readBytes(kept), outside);
        EXPECT_EQ(readBytes(file), "typed in DEVEV, then more");
        EXPECT_FALSE(store->changedOnDisk()); // its own write is no change
    }
}

// Another program removes its version of the sheet while the store moves it aside (the move finds
// nothing): nothing is left to keep, and the edit is written where nothing stands.
TEST_F(NoteStoreTest, AVersionRemovedWhileItIsMovedAsideLeavesTheSaveToGoAhead)
{
    writeBytes(file, "typed in DEVEV");
    auto store = makeStore(file);
    store->load();
    writeBytes(file + ".new", "replaced outside");
    ASSERT_EQ(std::rename(QFile::encodeName(file + ".new").constData(),
                          QFile::encodeName(file).constData()),
              0);
    int moves = 0;
    store->keepChangedFile = [&](const platform::Folder &folder, const QString &name) {
        ++moves;
        folder.removeRegularFile(name); // the other program's removal, as the move begins
        return false;
    };
    store->textDidChange(QStringLiteral("typed in DEVEV, then more"));
    store->flush();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
    EXPECT_EQ(readBytes(file), "typed in DEVEV, then more");
}

// On a file system of whole seconds (ext2 with small inodes, network file systems, FAT with two),
// or within one tick of a finer clock, a change in place of the same size leaves the file's time
// stamp and size as they were: only its content tells. Both the watcher's look and the save meet
// it.
TEST_F(NoteStoreTest, AChangeInPlaceInTheTickOfTheLastReadOrWriteIsSeenByItsContent)
{
    const struct
    {
        const char *name;
        // How the store came to know the file: read after a write stamped in whole seconds, or
        // its own write.
        bool ownWrite;
        bool throughSave; // met by the save rather than by the watcher's look
    } cases[] = {
        {"read, whole seconds, watcher", false, false},
        {"read, whole seconds, save", false, true},
        {"own write, same tick, watcher", true, false},
        {"own write, same tick, save", true, true},
    };
    for (const auto &[name, ownWrite, throughSave] : cases) {
        SCOPED_TRACE(name);
        QDir(folder).removeRecursively();
        auto store = makeStore(file);
        // Every look of the store falls within the tick of the time stamp it knows.
        const auto lookedAt = std::chrono::system_clock::now();
        store->setClock([lookedAt] { return lookedAt; });
        if (ownWrite) {
            store->load();
            store->textDidChange(QStringLiteral("1 + 1"));
            store->flush();
        } else {
            writeBytes(file, "1 + 1");
            const auto since1970 = lookedAt.time_since_epoch();
            setModified(file, std::chrono::duration_cast<std::chrono::seconds>(since1970).count(),
                        0);
            EXPECT_EQ(store->load(), "1 + 1");
        }
        const auto known = platform::fileIdentity(file);
        ASSERT_TRUE(known);
        EXPECT_FALSE(store->changedOnDisk());

        // The same bytes written again in the same tick are no change.
        writeBytes(file, "1 + 1");
        setModified(file, known->modifiedSeconds, known->modifiedNanoseconds);
        EXPECT_FALSE(store->changedOnDisk());

        // Another program's text of the same size, in place, in the same tick.
        writeBytes(file, "2 + 2");
        setModified(file, known->modifiedSeconds, known->modifiedNanoseconds);
        ASSERT_EQ(platform::fileIdentity(file), known);
        EXPECT_TRUE(store->changedOnDisk());
        if (throughSave) {
            QString kept;
            store->keepChangedFile = [&](const platform::Folder &folder, const QString &name) {
                kept = folder.pathOf(name) + ".kept";
                return folder.rename(name, name + ".kept") == 0;
            };
            store->textDidChange(QStringLiteral("1 + 1 + 3"));
            store->flush();
            EXPECT_EQ(store->status(), NoteStore::Status::saved());
            EXPECT_EQ(readBytes(kept), "2 + 2");
            EXPECT_EQ(readBytes(file), "1 + 1 + 3");
        } else {
            EXPECT_EQ(store->takeChangedText(), "2 + 2");
            EXPECT_FALSE(store->changedOnDisk()); // taken: now it is what the store knows
        }
    }

    // Its own text typed past the editable size is compared whole: it is no change, and the
    // store stays editable.
    QDir(folder).removeRecursively();
    auto store = makeStore(file);
    const auto lookedAt = std::chrono::system_clock::now();
    store->setClock([lookedAt] { return lookedAt; });
    store->load();
    const QString past(static_cast<qsizetype>(NoteStore::largestEditableSize) + 1, u'7');
    store->textDidChange(past);
    store->flush();
    EXPECT_FALSE(store->changedOnDisk());
    EXPECT_EQ(store->takeChangedText(), std::nullopt);
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
}

TEST_F(NoteStoreTest, ItsOwnWritesAndARemovedFileAreNoChangeFromOutside)
{
    auto store = makeStore(file);
    int asked = 0;
    store->keepChangedFile
        = [&](const platform::Folder &, const QString &) { return ++asked, false; };
    store->load();
    for (const char *text : {"1", "1 + 2", "1 + 2 + 3"}) {
        store->textDidChange(QString::fromLatin1(text));
        store->flush();
    }
    EXPECT_EQ(readBytes(file), "1 + 2 + 3");
    // Removed (with its whole folder): the next write puts it back.
    QDir(folder).removeRecursively();
    EXPECT_FALSE(store->changedOnDisk());
    store->textDidChange(QStringLiteral("again"));
    store->flush();
    EXPECT_EQ(readBytes(file), "again");
    EXPECT_EQ(asked, 0);
}

TEST_F(NoteStoreTest, ChangesFromOutsideReachTheEditorOnlyWhileNothingWaits)
{
    writeBytes(file, "before");
    auto store = makeStore(file);
    EXPECT_EQ(store->takeChangedText(), std::nullopt); // never read: nothing known to compare
    store->load();
    EXPECT_EQ(store->takeChangedText(), std::nullopt);
    writeBytes(file, "changed outside");
    EXPECT_EQ(store->takeChangedText(), "changed outside");
    EXPECT_EQ(store->takeChangedText(), std::nullopt); // taken: now it is what the store knows

    store->textDidChange(QStringLiteral("typed"));
    writeBytes(file, "changed again");
    EXPECT_EQ(store->takeChangedText(), std::nullopt);
    EXPECT_TRUE(store->changedOnDisk());
    EXPECT_EQ(store->status(), NoteStore::Status::edited());
}

TEST_F(NoteStoreTest, AWriteThatHadToMakeItsFolderAgainSaysSo)
{
    auto store = makeStore(file);
    int told = 0;
    store->folderRecreated = [&] { ++told; };
    store->textDidChange(QStringLiteral("first"));
    store->flush();
    EXPECT_EQ(told, 1);
    store->textDidChange(QStringLiteral("second"));
    store->flush();
    EXPECT_EQ(told, 1);
    QDir(home.path()).removeRecursively();
    store->textDidChange(QStringLiteral("third"));
    store->flush();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(readBytes(file), "third");
}

TEST_F(NoteStoreTest, FlushWritesAtOnceAndOnlyWhatIsPending)
{
    auto store = makeStore(file);
    store->flush();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(reported.empty());

    store->textDidChange(QStringLiteral("Total"));
    store->flush();
    EXPECT_EQ(readBytes(file), "Total");
    writeBytes(file, "changed outside");
    store->flush();
    clock->advance(700ms); // the flushed edit's timer is gone too
    EXPECT_EQ(readBytes(file), "changed outside");
}

TEST_F(NoteStoreTest, TextRoundTripsByteForByte)
{
    const QByteArray bytes = "\xef\xbb\xbf"
                             "caf\xc3\xa9 \xf0\x9f\xa7\xae\r\n";
    writeBytes(file, bytes);
    auto store = makeStore(file);
    const QString text = store->load();
    store->textDidChange(text);
    store->flush();
    EXPECT_EQ(readBytes(file), bytes);
}

struct UnreadableCase
{
    const char *name;
    std::function<void(const QString &path)> prepare;
};

TEST_F(NoteStoreTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    const UnreadableCase cases[] = {
        {"not UTF-8",
         [](const QString &path) {
             writeBytes(path, "price \xa3"
                              "5");
         }},
        {"a folder in its place", [](const QString &path) { QDir().mkpath(path); }},
        {"no permission",
         [](const QString &path) {
             writeBytes(path, "secret");
             ::chmod(QFile::encodeName(path).constData(), 0);
         }},
    };
    for (const UnreadableCase &c : cases) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        c.prepare(file);
        const QByteArray before = readBytes(file);
        reported.clear();

        auto store = makeStore(file);
        {
            const testing::PermissionChecks checks;
            EXPECT_EQ(store->load(), QString()) << c.name;
        }
        const auto readOnly
            = NoteStore::Status::readOnly("Couldn't read this sheet, so edits won't be saved");
        EXPECT_EQ(store->status(), readOnly) << c.name;
        EXPECT_EQ(store->statusText(), readOnly.message) << c.name;

        store->textDidChange(QStringLiteral("typed"));
        store->flush();
        clock->advance(600ms);
        EXPECT_EQ(store->status(), readOnly) << c.name;
        EXPECT_EQ(reported, std::vector{readOnly}) << c.name;
        ::chmod(QFile::encodeName(file).constData(), 0644);
        EXPECT_EQ(readBytes(file), before) << c.name;
    }
}

// A file too large to edit shows its beginning (whole lines, whole characters), read-only, and
// is never written; a file of the largest editable size is an ordinary sheet.
TEST_F(NoteStoreTest, AFileTooLargeToEditOpensItsBeginningReadOnlyAndIsNeverWritten)
{
    const auto filled = [](const QByteArray &piece, qint64 size) {
        QByteArray bytes;
        bytes.reserve(size + piece.size());
        while (bytes.size() < size)
            bytes += piece;
        bytes.truncate(size);
        return bytes;
    };
    const qint64 over = NoteStore::largestEditableSize + 1;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"lines", filled("12 kg\n", over)},
        {"CRLF lines", filled("7 + 8\r\n", over)},
        // One line of three-byte characters whose last one straddles the shown size.
        {"one line", filled("\xe2\x82\xac", over)},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeBytes(file, bytes);
        reported.clear();
        auto store = makeStore(file);
        const QString shown = store->load();
        EXPECT_EQ(store->status().kind, Kind::readOnly);
        EXPECT_EQ(store->statusText(),
                  "This sheet is too large to edit (10 MB), so it opens read-only, showing its "
                  "first 2 MB");
        const QByteArray shownBytes = shown.toUtf8();
        EXPECT_TRUE(bytes.startsWith(shownBytes));
        EXPECT_LE(shownBytes.size(), NoteStore::readOnlyBeginningSize);
        EXPECT_GT(shownBytes.size(), NoteStore::readOnlyBeginningSize - 16);
        // Whole lines: what follows the shown text in the file is a line break.
        if (bytes.contains('\n')) {
            const char *lineEnd = bytes.contains('\r') ? "\r\n" : "\n";
            EXPECT_TRUE(bytes.mid(shownBytes.size()).startsWith(lineEnd));
        }
        EXPECT_FALSE(shown.endsWith(QLatin1Char('\r')));

        store->textDidChange(shown + QStringLiteral("typed"));
        store->flush();
        clock->advance(600ms);
        EXPECT_EQ(store->status().kind, Kind::readOnly);
        EXPECT_EQ(reported.size(), 1u);
        EXPECT_EQ(readBytes(file), bytes);
    }

    const QByteArray largest = filled("x = 1\n", NoteStore::largestEditableSize);
    writeBytes(file, largest);
    auto store = makeStore(file);
    EXPECT_EQ(store->load().toUtf8(), largest);
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
}

// Read-only is the state of the file, not of the store: the store follows its file back, whether
// the editor asks after a change (the watcher) or opens the sheet again.
TEST_F(NoteStoreTest, AReadOnlyStoreTakesEditsAgainOnceItsFileReadsAsASheet)
{
    // Its beginning shown read-only is its first line alone.
    const QByteArray tooLarge = "12 kg\n" + QByteArray(NoteStore::largestEditableSize, 'x');
    const struct
    {
        const char *name;
        QByteArray passing;
    } states[] = {
        {"not UTF-8", "price \xa3"
                      "5"},
        {"too large", tooLarge},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.name);
        QDir(folder).removeRecursively();
        writeBytes(file, "1 + 1");
        auto store = makeStore(file);
        EXPECT_EQ(store->load(), "1 + 1");

        writeBytes(file, state.passing);
        ASSERT_TRUE(store->takeChangedText());
        EXPECT_EQ(store->status().kind, Kind::readOnly);
        EXPECT_EQ(store->takeChangedText(), std::nullopt); // nothing new since

        // Changed back: taken after the change, ...
        writeBytes(file, "2 + 2");
        EXPECT_EQ(store->takeChangedText(), "2 + 2");
        EXPECT_EQ(store->status(), NoteStore::Status::saved());
        store->textDidChange(QStringLiteral("2 + 2 + 3"));
        store->flush();
        EXPECT_EQ(readBytes(file), "2 + 2 + 3");

        // ... or as the sheet opens again; and a file that is gone leaves an empty sheet that
        // takes edits.
        writeBytes(file, state.passing);
        store->load();
        ASSERT_EQ(store->status().kind, Kind::readOnly);
        writeBytes(file, "4 + 4");
        EXPECT_EQ(store->load(), "4 + 4");
        EXPECT_EQ(store->status(), NoteStore::Status::saved());
        writeBytes(file, state.passing);
        store->load();
        QFile::remove(file);
        EXPECT_EQ(store->takeChangedText(), QString());
        EXPECT_EQ(store->status(), NoteStore::Status::saved());
    }
}

// A write that every later one would meet again (a folder where the file belongs, a file where
// its folder belongs) hands the text to the owner, which says where it went.
TEST_F(NoteStoreTest, AnEditItsFileCannotTakeGoesWhereTheOwnerPutsIt)
{
    const struct
    {
        const char *name;
        void (*block)(const QString &file);
        const char *failure;
    } cases[] = {
        {"a folder at the file's path", [](const QString &path) { QDir().mkpath(path); },
         "Not saved: Is a directory"},
        {"a file at the folder's path",
         [](const QString &path) {
             QDir(QFileInfo(path).absolutePath()).removeRecursively();
             writeBytes(QFileInfo(path).absolutePath(), "a file");
         },
         "Not saved: Not a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto store = makeStore(file);
        store->load();
        c.block(file);
        store->textDidChange(QStringLiteral("rent = 1200"));

        // Nobody to take it: the edit waits, and the store says why.
        store->flush();
        EXPECT_EQ(store->status(), NoteStore::Status::failed(c.failure));
        EXPECT_TRUE(store->hasUnsavedText());

        const QString elsewhere = home.path() + QStringLiteral("/elsewhere.txt");
        store->keepUnwritableText = [&](const QByteArray &text) -> std::optional<QString> {
            writeBytes(elsewhere, text);
            return QStringLiteral("It went elsewhere");
        };
        store->flush();
        EXPECT_EQ(readBytes(elsewhere), "rent = 1200");
        EXPECT_FALSE(store->hasUnsavedText());
        EXPECT_EQ(store->status(), NoteStore::Status::readOnly("It went elsewhere"));
        store->textDidChange(QStringLiteral("ignored"));
        EXPECT_FALSE(store->hasUnsavedText());
        // No temporary is left.
        EXPECT_EQ(testing::folderEntries(home.path()).filter(QStringLiteral(".tmp")),
                  QStringList{});
        if (QFileInfo(folder).isDir()) {
            EXPECT_EQ(testing::folderEntries(folder), QStringList{QFileInfo(file).fileName()});
        }
    }
}

// The sheets folder is moved away, with a file left in its place, and the sheet is opened again:
// it reads as empty and the next edit goes elsewhere. Once the folder is back the edit comes back
// and takes the file's place; what the file held then was never in the editor (not even the text
// this store wrote itself before), so it is kept.
TEST_F(NoteStoreTest, AFileTheEditorNeverShowedIsKeptWhenAnEditComesBackOverIt)
{
    const QString away = home.path() + QStringLiteral("/pages away");
    for (const bool changedWhileAway : {false, true}) {
        SCOPED_TRACE(changedWhileAway ? "changed while away" : "left alone while away");
        QDir(folder).removeRecursively();
        QDir(away).removeRecursively();
        auto store = makeStore(file);
        store->textDidChange(QStringLiteral("rent = 1200"));
        store->flush();
        ASSERT_EQ(readBytes(file), "rent = 1200");

        ASSERT_TRUE(QDir().rename(folder, away));
        writeBytes(folder, "a file where the sheets folder belongs");
        EXPECT_EQ(store->load(), QString());
        QByteArray elsewhere;
        store->keepUnwritableText = [&](const QByteArray &text) -> std::optional<QString> {
            elsewhere = text;
            return QStringLiteral("It went elsewhere");
        };
        store->textDidChange(QStringLiteral("rent = 1300"));
        store->flush();
        EXPECT_EQ(elsewhere, "rent = 1300");
        if (changedWhileAway)
            writeBytes(away + QLatin1Char('/') + QFileInfo(file).fileName(), "rent = 1250");

        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_TRUE(QDir().rename(away, folder));
        QStringList kept;
        store->keepChangedFile = [&](const platform::Folder &where, const QString &name) {
            kept << QString::fromUtf8(readBytes(where.pathOf(name)));
            return where.rename(name, name + QStringLiteral(".kept")) == 0;
        };
        EXPECT_EQ(store->load(), "rent = 1300");
        store->flush();
        EXPECT_EQ(store->status(), NoteStore::Status::saved());
        EXPECT_EQ(readBytes(file), "rent = 1300");
        EXPECT_EQ(kept, QStringList{changedWhileAway ? "rent = 1250" : "rent = 1200"});
    }
}

TEST_F(NoteStoreTest, AFailedSaveKeepsTheTextAndSaysSoUntilItCanBeWritten)
{
    writeBytes(folder, "a file where the sheets folder belongs");
    auto store = makeStore(file);
    store->setSaveDelay(0.05);
    store->textDidChange(QStringLiteral("hourly rate = $65"));
    clock->advance(50ms);
    ASSERT_EQ(store->status().kind, Kind::failed);
    EXPECT_EQ(store->statusText(), "Not saved: Not a directory");

    store->flush(); // the same failure again is no new status
    EXPECT_EQ(reported, (std::vector{NoteStore::Status::edited(),
                                     NoteStore::Status::failed("Not saved: Not a directory")}));

    QFile::remove(folder);
    store->flush();
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
    EXPECT_EQ(readBytes(file), "hourly rate = $65");
}

TEST_F(NoteStoreTest, AFullDiskKeepsTheLastSavedFileAndTheNewText)
{
    writeBytes(file, "saved before");
    auto store = makeStore(file);
    store->load();
    const QString typed = QStringLiteral("x").repeated(4096);
    store->textDidChange(typed);
    {
        const testing::FileSizeLimit fullDisk(1024);
        store->flush();
    }
    EXPECT_EQ(store->statusText(), "Not saved: File too large");
    EXPECT_EQ(readBytes(file), "saved before");
    EXPECT_EQ(testing::folderEntries(folder).size(), 1); // no temporary file left behind

    store->flush();
    EXPECT_EQ(store->status(), NoteStore::Status::saved());
    EXPECT_EQ(readBytes(file), typed.toUtf8());
}

TEST_F(NoteStoreTest, AReadOnlyFolderIsReportedWithTheSystemsWords)
{
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    auto store = makeStore(file);
    store->textDidChange(QStringLiteral("Total"));
    {
        const testing::PermissionChecks checks;
        store->flush();
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(store->statusText(), "Not saved: Permission denied");
    store->flush();
    EXPECT_EQ(readBytes(file), "Total");
}

TEST_F(NoteStoreTest, AClosedStoreRefusesEditsUntilReopened)
{
    auto store = makeStore(file);
    store->setSaveDelay(0.05);
    store->textDidChange(QStringLiteral("before"));
    store->close();
    clock->advance(200ms);
    EXPECT_FALSE(QFile::exists(file)); // the timer was stopped
    store->textDidChange(QStringLiteral("after close"));
    store->flush();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(store->isClosed());

    store->reopen(); // the edit made before closing is still due
    clock->advance(49ms);
    EXPECT_FALSE(QFile::exists(file));
    clock->advance(1ms);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(readBytes(file), "before");
}

TEST_F(NoteStoreTest, ATimerDoesNotOutliveItsStore)
{
    {
        auto store = makeStore(file);
        store->setSaveDelay(0.05);
        store->textDidChange(QStringLiteral("never saved"));
    }
    clock->advance(200ms);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace devev
