// Another program changing "pages.json" while the library is open, as a script or a sync tool
// does: it reads the file, changes it and renames its version into place. What it changed and this
// library did not is taken; what this library changed stays.
#include "LibraryTestSupport.h"
#include "platform/FileSystemFaults.h"
#include "storage/NoteStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace devev {
namespace {

using testing::readBytes;
using testing::setModified;
using testing::writeBytes;

const QString alpha = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
const QString beta = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
const QString gamma = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000C");
const QString delta = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000D");
const QString folder = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000F0");
const QString red = QStringLiteral("FF6B6B");
const QString blue = QStringLiteral("4DABF7");

// The index as another program edits it: plain JSON, whatever this library's own code does.
class OtherIndex
{
public:
    explicit OtherIndex(const QByteArray &bytes)
        : root_(QJsonDocument::fromJson(bytes).object())
    { }

    void changeSheet(const QString &id, const std::function<void(QJsonObject &)> &change)
    {
        changeEach(QStringLiteral("pages"), id, change);
    }
    void changeFolder(const QString &id, const std::function<void(QJsonObject &)> &change)
    {
        changeEach(QStringLiteral("groups"), id, change);
    }
    void removeSheet(const QString &id) { remove(QStringLiteral("pages"), id); }
    void removeFolder(const QString &id) { remove(QStringLiteral("groups"), id); }
    void addSheet(const QString &id, const QString &name)
    {
        QJsonArray pages = root_[QStringLiteral("pages")].toArray();
        pages.append(QJsonObject{{"id", id}, {"name", name}, {"created", 1717581000.0}});
        root_[QStringLiteral("pages")] = pages;
    }
    // The first sheet moved to the end.
    void moveFirstSheetLast()
    {
        QJsonArray pages = root_[QStringLiteral("pages")].toArray();
        const QJsonValue first = pages.takeAt(0);
        pages.append(first);
        root_[QStringLiteral("pages")] = pages;
    }
    QByteArray bytes() const { return QJsonDocument(root_).toJson(); }

private:
    void changeEach(const QString &key, const QString &id,
                    const std::function<void(QJsonObject &)> &change)
    {
        QJsonArray records = root_[key].toArray();
        for (qsizetype i = 0; i < records.size(); ++i) {
            QJsonObject record = records[i].toObject();
            if (record[QStringLiteral("id")].toString() != id)
                continue;
            change(record);
            records[i] = record;
        }
        root_[key] = records;
    }
    void remove(const QString &key, const QString &id)
    {
        QJsonArray records = root_[key].toArray();
        for (qsizetype i = records.size(); i-- > 0;) {
            if (records[i].toObject()[QStringLiteral("id")].toString() == id)
                records.removeAt(i);
        }
        root_[key] = records;
    }

    QJsonObject root_;
};

class PageLibraryIndexMergeTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // Three loose sheets with files, "Alpha", "Beta" and "Gamma", and an empty folder "Folder".
    std::unique_ptr<PageLibrary> openThreeSheets()
    {
        writeBytes(indexFile, withIds(R"({"groups":[{"id":"%5","name":"Folder","collapsed":false}],
            "pages":[{"id":"%1","name":"Alpha","created":1},{"id":"%2","name":"Beta","created":2},
                     {"id":"%3","name":"Gamma","created":3}],"selected":"%1"})",
                                      {alpha, beta, gamma, delta, folder}));
        writeBytes(pageFile(alpha), "alpha 1 + 1");
        writeBytes(pageFile(beta), "beta");
        writeBytes(pageFile(gamma), "gamma");
        return open();
    }

    // The other program: reads the index as it is now, changes it, writes its version beside it
    // and renames that into place.
    void otherProgramEdits(const std::function<void(OtherIndex &)> &change)
    {
        OtherIndex index(readBytes(indexFile));
        change(index);
        const QString written = indexFile + QStringLiteral(".sync");
        writeBytes(written, index.bytes());
        ASSERT_EQ(::rename(QFile::encodeName(written).constData(),
                           QFile::encodeName(indexFile).constData()),
                  0);
    }

    // The sheets in list order, each with its folder, pin and colour; then the folders.
    static QStringList described(const PageLibrary &library)
    {
        QStringList result;
        for (const auto &page : library.pages()) {
            QString text = page.name;
            if (page.group) {
                for (const auto &group : library.groups()) {
                    if (group.id == *page.group)
                        text += QStringLiteral(" in ") + group.name;
                }
            }
            if (page.pinned)
                text += QStringLiteral(" pinned");
            if (page.color)
                text += QStringLiteral(" #") + *page.color;
            result.push_back(text);
        }
        for (const auto &group : library.groups())
            result.push_back(QStringLiteral("folder ") + group.name);
        return result;
    }
};

struct MergeCase
{
    const char *what;
    // The other program's change, renamed into place first.
    std::function<void(OtherIndex &)> theirs;
    // This library's change, made after that (its save meets the other index); nothing for a
    // change of the other program's alone, which a selection's save then meets.
    std::function<void(PageLibrary &)> ours;
    QStringList expected;
};

TEST_F(PageLibraryIndexMergeTest, EachSideKeepsWhatItChangedAndTakesWhatTheOtherChanged)
{
    const auto nothing = [](OtherIndex &) {};
    const auto removeGamma = [this](OtherIndex &index) {
        index.removeSheet(gamma);
        QFile::remove(pageFile(gamma));
    };
    const std::vector<MergeCase> cases = {
        {"rename by the other program",
         [](OtherIndex &index) { index.changeSheet(alpha, [](auto &s) { s["name"] = "Apple"; }); },
         nullptr,
         {"Apple", "Beta", "Gamma", "folder Folder"}},
        {"rename by this app",
         nothing,
         [](PageLibrary &library) { library.rename(alpha, "Avocado"); },
         {"Avocado", "Beta", "Gamma", "folder Folder"}},
        {"renames by both, of two sheets",
         [](OtherIndex &index) { index.changeSheet(alpha, [](auto &s) { s["name"] = "Apple"; }); },
         [](PageLibrary &library) { library.rename(beta, "Banana"); },
         {"Apple", "Banana", "Gamma", "folder Folder"}},
        {"renames by both, of one sheet",
         [](OtherIndex &index) { index.changeSheet(alpha, [](auto &s) { s["name"] = "Apple"; }); },
         [](PageLibrary &library) { library.rename(alpha, "Avocado"); },
         {"Avocado", "Beta", "Gamma", "folder Folder"}},
        {"move into a folder by the other program",
         [](OtherIndex &index) { index.changeSheet(beta, [](auto &s) { s["group"] = folder; }); },
         nullptr,
         {"Alpha", "Beta in Folder", "Gamma", "folder Folder"}},
        {"move into a folder by this app",
         nothing,
         [](PageLibrary &library) { library.place(beta, folder, std::nullopt); },
         {"Alpha", "Gamma", "Beta in Folder", "folder Folder"}},
        {"moves into a folder by both",
         [](OtherIndex &index) { index.changeSheet(beta, [](auto &s) { s["group"] = folder; }); },
         [](PageLibrary &library) { library.place(gamma, folder, std::nullopt); },
         {"Alpha", "Beta in Folder", "Gamma in Folder", "folder Folder"}},
        {"move by the other program, rename by this app",
         [](OtherIndex &index) { index.changeSheet(beta, [](auto &s) { s["group"] = folder; }); },
         [](PageLibrary &library) { library.rename(beta, "Banana"); },
         {"Alpha", "Banana in Folder", "Gamma", "folder Folder"}},
        {"deletion by the other program", removeGamma, nullptr, {"Alpha", "Beta", "folder Folder"}},
        {"deletion by this app",
         nothing,
         [](PageLibrary &library) {
             library.removeForUndo(gamma);
             library.finalizeDeletion();
         },
         {"Alpha", "Beta", "folder Folder"}},
        {"deletions by both",
         removeGamma,
         [](PageLibrary &library) {
             library.removeForUndo(gamma);
             library.finalizeDeletion();
         },
         {"Alpha", "Beta", "folder Folder"}},
        {"deletion by the other program of a sheet this app renamed",
         removeGamma,
         [](PageLibrary &library) { library.rename(gamma, "Gamma Ray"); },
         {"Alpha", "Beta", "folder Folder"}},
        {"addition by the other program",
         [this](OtherIndex &index) {
             index.addSheet(delta, "Delta");
             writeBytes(pageFile(delta), "from the laptop");
         },
         nullptr,
         {"Alpha", "Beta", "Gamma", "Delta", "folder Folder"}},
        {"addition by this app",
         nothing,
         [this](PageLibrary &library) { library.create(clock, false); },
         {"Sheet 4", "Alpha", "Beta", "Gamma", "folder Folder"}},
        {"additions by both",
         [](OtherIndex &index) { index.addSheet(delta, "Delta"); },
         [this](PageLibrary &library) { library.create(clock, false); },
         {"Sheet 4", "Alpha", "Beta", "Gamma", "Delta", "folder Folder"}},
        {"pin by the other program",
         [](OtherIndex &index) { index.changeSheet(beta, [](auto &s) { s["pinned"] = true; }); },
         nullptr,
         {"Alpha", "Beta pinned", "Gamma", "folder Folder"}},
        {"pin by this app",
         nothing,
         [](PageLibrary &library) { library.setPinned(beta, true, std::nullopt); },
         {"Alpha", "Beta pinned", "Gamma", "folder Folder"}},
        {"pins by both",
         [](OtherIndex &index) { index.changeSheet(beta, [](auto &s) { s["pinned"] = true; }); },
         [](PageLibrary &library) { library.setPinned(gamma, true, std::nullopt); },
         {"Alpha", "Beta pinned", "Gamma pinned", "folder Folder"}},
        {"colour by the other program",
         [](OtherIndex &index) { index.changeSheet(alpha, [](auto &s) { s["color"] = red; }); },
         nullptr,
         {"Alpha #FF6B6B", "Beta", "Gamma", "folder Folder"}},
        {"colour by this app",
         nothing,
         [](PageLibrary &library) { library.setColor(alpha, blue); },
         {"Alpha #4DABF7", "Beta", "Gamma", "folder Folder"}},
        {"colours by both, of one sheet",
         [](OtherIndex &index) { index.changeSheet(alpha, [](auto &s) { s["color"] = red; }); },
         [](PageLibrary &library) { library.setColor(alpha, blue); },
         {"Alpha #4DABF7", "Beta", "Gamma", "folder Folder"}},
        {"rename by the other program, colour by this app, of one sheet",
         [](OtherIndex &index) { index.changeSheet(alpha, [](auto &s) { s["name"] = "Apple"; }); },
         [](PageLibrary &library) { library.setColor(alpha, blue); },
         {"Apple #4DABF7", "Beta", "Gamma", "folder Folder"}},
        {"new order by the other program",
         [](OtherIndex &index) { index.moveFirstSheetLast(); },
         nullptr,
         {"Beta", "Gamma", "Alpha", "folder Folder"}},
        {"folder renamed by the other program",
         [](OtherIndex &index) {
             index.changeFolder(folder, [](auto &g) { g["name"] = "Archive"; });
         },
         nullptr,
         {"Alpha", "Beta", "Gamma", "folder Archive"}},
        {"folder removed by the other program",
         [](OtherIndex &index) { index.removeFolder(folder); },
         nullptr,
         {"Alpha", "Beta", "Gamma"}},
        {"folder removed by the other program, a sheet moved into it by this app",
         [](OtherIndex &index) { index.removeFolder(folder); },
         [](PageLibrary &library) { library.place(beta, folder, std::nullopt); },
         {"Alpha", "Gamma", "Beta"}},
    };

    for (const MergeCase &mergeCase : cases) {
        SCOPED_TRACE(mergeCase.what);
        QDir(directory).removeRecursively();
        discarded.clear();
        const auto library = openThreeSheets();
        otherProgramEdits(mergeCase.theirs);
        if (mergeCase.ours)
            mergeCase.ours(*library);
        else
            library->select(alpha);
        EXPECT_EQ(described(*library), mergeCase.expected);

        // What was written is what the next start lists, and no sheet file is left unlisted.
        const auto next = open();
        EXPECT_EQ(described(*next), mergeCase.expected);
        EXPECT_EQ(next->recoveredCount(), 0u);
    }
}

TEST_F(PageLibraryIndexMergeTest, TheSelectionMovesOnWhenTheOtherProgramDeletesTheSelectedSheet)
{
    const auto library = openThreeSheets();
    library->select(beta);
    otherProgramEdits([this](OtherIndex &index) {
        index.removeSheet(beta);
        QFile::remove(pageFile(beta));
    });
    const QByteArray theirs = readBytes(indexFile);
    int told = 0;
    library->onListChangedElsewhere = [&] { ++told; };
    library->takeInIndexWrittenElsewhere();
    EXPECT_EQ(names(*library), (QStringList{"Alpha", "Gamma"}));
    EXPECT_EQ(library->selectedID(), gamma);
    EXPECT_EQ(told, 1);
    // The index held the list already: nothing was written over it.
    EXPECT_EQ(readBytes(indexFile), theirs);
}

// A sheet made and first written in this session is no different: another program's deletion of
// it (entry and file) holds.
TEST_F(PageLibraryIndexMergeTest, ASheetFirstWrittenHereThatAnotherProgramDeletesGoes)
{
    const auto library = openThreeSheets();
    const QString made = library->create(clock, false).id;
    const auto store = library->store(made);
    store->load();
    store->textDidChange("new sheet");
    store->flush();
    otherProgramEdits([&](OtherIndex &index) {
        index.removeSheet(made);
        QFile::remove(pageFile(made));
    });
    library->takeInIndexWrittenElsewhere();
    EXPECT_EQ(names(*library), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(names(*open()), (QStringList{"Alpha", "Beta", "Gamma"}));
}

// The watcher's way in: an index another program wrote is taken in without any change of the
// library's own, and written again only when the library holds more than it lists.
TEST_F(PageLibraryIndexMergeTest, AnIndexWrittenElsewhereIsTakenInWithoutAChangeHere)
{
    const auto library = openThreeSheets();
    otherProgramEdits([this](OtherIndex &index) {
        index.addSheet(delta, "Delta");
        writeBytes(pageFile(delta), "from the laptop");
        index.changeSheet(alpha, [](auto &s) { s["name"] = "Apple"; });
    });
    const QByteArray theirs = readBytes(indexFile);
    library->takeInIndexWrittenElsewhere();
    EXPECT_EQ(names(*library), (QStringList{"Apple", "Beta", "Gamma", "Delta"}));
    EXPECT_EQ(readBytes(indexFile), theirs);
}

// A sheet the other index dropped while text typed in it waits to be written is kept, under its
// name, and its text is written to its file.
TEST_F(PageLibraryIndexMergeTest, ADroppedSheetWithTextNotYetSavedStaysListedUnderItsName)
{
    const auto library = openThreeSheets();
    const auto store = library->store(alpha);
    ASSERT_EQ(store->load(), "alpha 1 + 1");
    store->textDidChange("alpha 1 + 1 + 2");
    otherProgramEdits([this](OtherIndex &index) {
        index.removeSheet(alpha);
        QFile::remove(pageFile(alpha));
    });
    library->takeInIndexWrittenElsewhere();
    EXPECT_EQ(names(*library), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(readBytes(indexFile).contains(alpha.toUtf8()));
    store->flush();
    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(next->text(alpha), "alpha 1 + 1 + 2");
    EXPECT_EQ(next->recoveredCount(), 0u);
}

// While the sheets folder was replaced by a file, a sheet's text went to the data folder's
// "unsaved". Another program's index, written once the folder is back, drops the sheet (entry and
// file): the sheet stays listed under its name, its text comes back and is written to its file.
TEST_F(PageLibraryIndexMergeTest, ADroppedSheetWhoseTextWentElsewhereStaysUntilItComesBack)
{
    const auto library = openThreeSheets();
    const auto store = library->store(alpha);
    ASSERT_EQ(store->load(), "alpha 1 + 1");
    const QString pages = directory + QStringLiteral("/pages");
    const QString away = directory + QStringLiteral("/pages away");
    ASSERT_TRUE(QDir().rename(pages, away));
    writeBytes(pages, "a file where the sheets folder belongs");
    store->textDidChange("alpha 1 + 1 + 7");
    store->flush();
    ASSERT_EQ(store->status().kind, NoteStore::Status::Kind::readOnly);
    ASSERT_FALSE(store->hasUnsavedText());

    ASSERT_TRUE(QFile::remove(pages));
    ASSERT_TRUE(QDir().rename(away, pages));
    otherProgramEdits([this](OtherIndex &index) {
        index.removeSheet(alpha);
        QFile::remove(pageFile(alpha));
    });
    library->takeInIndexWrittenElsewhere();
    EXPECT_EQ(names(*library), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(store->load(), "alpha 1 + 1 + 7");
    store->flush();
    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(next->text(alpha), "alpha 1 + 1 + 7");
}

// The open sheet's own save makes its file again after another program's index dropped it (with
// the file): the sheet is listed again under its name, whether or not the library had taken that
// index in before.
TEST_F(PageLibraryIndexMergeTest, ASheetWhoseOwnSaveMakesItsFileAgainIsListedUnderItsName)
{
    for (const bool takenInFirst : {false, true}) {
        SCOPED_TRACE(takenInFirst ? "taken in before the save" : "met by the save");
        QDir(directory).removeRecursively();
        {
            const auto library = openThreeSheets();
            const auto store = library->store(alpha);
            ASSERT_EQ(store->load(), "alpha 1 + 1");
            otherProgramEdits([this](OtherIndex &index) {
                index.removeSheet(alpha);
                QFile::remove(pageFile(alpha));
            });
            if (takenInFirst) {
                library->takeInIndexWrittenElsewhere();
                EXPECT_EQ(names(*library), (QStringList{"Beta", "Gamma"}));
            }
            store->textDidChange("alpha 1 + 1 + 3");
            store->flush();
            EXPECT_EQ(names(*library).count("Alpha"), 1);
        }
        const auto next = open();
        EXPECT_EQ(names(*next).count("Alpha"), 1);
        EXPECT_EQ(next->text(alpha), "alpha 1 + 1 + 3");
        EXPECT_EQ(next->recoveredCount(), 0u);
    }
}

// A sheet whose own save made its file again, then deleted by another program (entry and file)
// that saw that file: the deletion is the newer change, and holds.
TEST_F(PageLibraryIndexMergeTest, ADeletionElsewhereAfterTheSaveMadeTheFileAgainHolds)
{
    const auto library = openThreeSheets();
    const auto store = library->store(alpha);
    ASSERT_EQ(store->load(), "alpha 1 + 1");
    ASSERT_TRUE(QFile::remove(pageFile(alpha)));
    store->textDidChange("alpha 1 + 1 + 5");
    store->flush();
    ASSERT_EQ(readBytes(pageFile(alpha)), "alpha 1 + 1 + 5");
    otherProgramEdits([this](OtherIndex &index) {
        index.removeSheet(alpha);
        QFile::remove(pageFile(alpha));
    });
    library->takeInIndexWrittenElsewhere();
    EXPECT_EQ(names(*library), (QStringList{"Beta", "Gamma"}));
    EXPECT_EQ(names(*open()), (QStringList{"Beta", "Gamma"}));
}

// The same when another program removes the sheet (entry and file) while its save is under way,
// after the new text was staged and before it takes the file's place: the save makes the file
// anew, and the sheet stays listed under its name.
TEST_F(PageLibraryIndexMergeTest, ASheetRemovedElsewhereDuringItsSaveStaysListed)
{
    {
        const auto library = openThreeSheets();
        const auto store = library->store(alpha);
        ASSERT_EQ(store->load(), "alpha 1 + 1");
        store->textDidChange("alpha 1 + 1 + 4");
        platform::FileSystemFaults faults;
        bool removed = false;
        faults.beforeChange = [&](long) {
            const QStringList staged
                = QDir(directory + QStringLiteral("/pages"))
                      .entryList({QLatin1Char('.') + alpha + "*.tmp"}, QDir::Files | QDir::Hidden);
            if (removed || staged.isEmpty())
                return;
            removed = true;
            otherProgramEdits([this](OtherIndex &index) {
                index.removeSheet(alpha);
                QFile::remove(pageFile(alpha));
            });
        };
        const platform::ScopedFileSystemFaults installed(faults);
        store->flush();
        ASSERT_TRUE(removed);
        library->takeInIndexWrittenElsewhere();
        EXPECT_EQ(names(*library), (QStringList{"Alpha", "Beta", "Gamma"}));
    }
    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(next->text(alpha), "alpha 1 + 1 + 4");
    EXPECT_EQ(next->recoveredCount(), 0u);
}

// A sheet that had no file yet, dropped by another program's index while its first text waited
// to be written: written before the library looks at that index, it stays listed all the same.
TEST_F(PageLibraryIndexMergeTest, ASheetFirstWrittenAfterAnotherIndexDroppedItStaysListed)
{
    {
        const auto library = openThreeSheets();
        ASSERT_TRUE(QFile::remove(pageFile(alpha)));
        const auto store = library->store(alpha);
        ASSERT_EQ(store->load(), "");
        store->textDidChange("alpha typed");
        otherProgramEdits([](OtherIndex &index) { index.removeSheet(alpha); });
        store->flush();
        library->takeInIndexWrittenElsewhere();
        EXPECT_EQ(names(*library), (QStringList{"Alpha", "Beta", "Gamma"}));
    }
    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(next->text(alpha), "alpha typed");
    EXPECT_EQ(next->recoveredCount(), 0u);
}

// A sync tool renames in its copy of an older list (its time kept, as sync tools keep it) that
// lacks the sheet made and written since: that sheet is no deletion of the other side's, and stays
// listed under its name, now and at the next start. A sheet the older list lacks whose file is
// older than that list goes from the list, as any deletion elsewhere does.
TEST_F(PageLibraryIndexMergeTest, AnOlderListASyncToolBringsBackHidesNoSheetWrittenSince)
{
    QString newest;
    {
        const auto library = openThreeSheets();
        const QByteArray older = readBytes(indexFile);
        const auto olderTime = std::chrono::system_clock::now() - std::chrono::minutes(5);
        // Gamma's file is older than that list, which dropped Gamma on purpose.
        otherProgramEdits([](OtherIndex &index) { index.removeSheet(gamma); });
        library->takeInIndexWrittenElsewhere();
        setModified(pageFile(gamma), olderTime - std::chrono::minutes(5));

        newest = library->create(clock, false).id;
        library->rename(newest, QStringLiteral("Newest"));
        const auto store = library->store(newest);
        store->textDidChange("the newest sheet");
        store->flush();

        const QString synced = indexFile + QStringLiteral(".sync");
        writeBytes(synced, older);
        OtherIndex dropGamma(older);
        dropGamma.removeSheet(gamma);
        writeBytes(synced, dropGamma.bytes());
        setModified(synced, olderTime);
        ASSERT_EQ(::rename(QFile::encodeName(synced).constData(),
                           QFile::encodeName(indexFile).constData()),
                  0);
        library->takeInIndexWrittenElsewhere();
        EXPECT_EQ(names(*library), (QStringList{"Newest", "Alpha", "Beta"}));
        EXPECT_TRUE(readBytes(indexFile).contains("Newest"));
    }
    // Gamma's file, left by the other side, is found again as a file no list names.
    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Newest", "Alpha", "Beta", "gamma"}));
    EXPECT_EQ(next->text(newest), "the newest sheet");
    EXPECT_EQ(next->recoveredCount(), 1u);
}

// On a file system that keeps whole seconds, another program edits the index in place within the
// second of the library's own write, to the same size: only its content tells the change, and it
// is taken in, not written over.
TEST_F(PageLibraryIndexMergeTest, AnIndexChangedInPlaceInTheTickOfTheLastWriteIsSeenByItsContent)
{
    const auto library = openThreeSheets();
    platform::FileSystemFaults faults;
    faults.timestampSeconds = 1;
    const platform::ScopedFileSystemFaults installed(faults);
    // Every look of the library falls within the tick of the time stamp it wrote.
    const auto lookedAt = std::chrono::system_clock::now();
    library->setFileClock([lookedAt] { return lookedAt; });
    library->setCollapsed(folder, true);
    const auto written = platform::fileIdentity(indexFile);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->modifiedNanoseconds, 0);

    // "Beta" renamed "Bета" would change the size: "Btea" keeps it.
    QByteArray edited = readBytes(indexFile);
    ASSERT_TRUE(edited.contains("\"Beta\""));
    edited.replace("\"Beta\"", "\"Btea\"");
    {
        QFile file(indexFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // in place: the same file, cut and written
        ASSERT_EQ(file.write(edited), edited.size());
    }
    setModified(indexFile, written->modifiedSeconds, written->modifiedNanoseconds);
    ASSERT_EQ(platform::fileIdentity(indexFile), written);

    library->rename(gamma, QStringLiteral("Gamma 2"));
    EXPECT_EQ(names(*library), (QStringList{"Alpha", "Btea", "Gamma 2"}));
    EXPECT_TRUE(readBytes(indexFile).contains("Btea"));
}

// After an outside index that cannot be read, the list is not written; once an index reads again
// (its permissions given back, or a readable one renamed in), its changes are taken in and the
// library's list, with the sheets made meanwhile, is written.
TEST_F(PageLibraryIndexMergeTest, WritingResumesOnceTheIndexReadsAgain)
{
    const QString unreadable = "Couldn't read pages.json, so the list of sheets won't be saved";
    for (const bool renamedIn : {false, true}) {
        SCOPED_TRACE(renamedIn ? "a readable index renamed in" : "its permissions given back");
        QDir(directory).removeRecursively();
        const auto library = openThreeSheets();
        otherProgramEdits([](OtherIndex &index) { index.addSheet(delta, "Delta"); });
        ASSERT_TRUE(QFile::setPermissions(indexFile, QFileDevice::Permissions()));
        {
            const testing::PermissionChecks permissions;
            library->takeInIndexWrittenElsewhere();
            EXPECT_EQ(library->indexProblem(), unreadable);
            library->create(clock, false); // not listed while the index cannot be read
            EXPECT_EQ(library->indexProblem(), unreadable);
        }
        if (renamedIn) {
            const QByteArray bytes = readBytes(indexFile);
            writeBytes(indexFile + QStringLiteral(".sync"), bytes);
            ASSERT_EQ(::rename(QFile::encodeName(indexFile + QStringLiteral(".sync")).constData(),
                               QFile::encodeName(indexFile).constData()),
                      0);
        } else {
            ASSERT_TRUE(
                QFile::setPermissions(indexFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        {
            const testing::PermissionChecks permissions;
            library->takeInIndexWrittenElsewhere();
        }
        EXPECT_EQ(library->indexProblem(), std::nullopt);
        EXPECT_EQ(names(*library), (QStringList{"Sheet 4", "Alpha", "Beta", "Gamma", "Delta"}));
        EXPECT_EQ(names(*open()), names(*library));
    }
}

} // namespace
} // namespace devev
