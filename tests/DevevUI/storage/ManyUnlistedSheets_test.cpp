// A start that finds more sheet files than the index lists: the list it recovers is one the next
// start reads back, with whatever the user did with it meanwhile, and what the list cannot hold is
// said rather than lost at every start.
#include "LibraryTestSupport.h"
#include "storage/NameText.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::writeBytes;

class ManyUnlistedSheetsTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // A first line that names its sheet with as many code units as a name keeps: a label, then a
    // letter under combining marks. Some 3 KB of UTF-8 a name, so that a few thousand sheets
    // make an index of megabytes.
    static QString longName(int i)
    {
        const QString label = QStringLiteral("S%1 ").arg(i, 5, 10, QLatin1Char('0'));
        return label + QLatin1Char('a')
               + QString(nametext::largestNameLength - label.size() - 1, QChar(0x20D7));
    }

    static QString numberedId(int i)
    {
        return QStringLiteral("C0FFEE00-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    }

    // A sheet file named by its first line, last written at the given second since 1970.
    void writeSheet(int i, qint64 modified)
    {
        const QString path = pageFile(numberedId(i));
        writeBytes(path, (longName(i) + QStringLiteral("\n12 * 3\n")).toUtf8());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }

    // The identifiers of the recovered sheets, after the first run's own "Sheet 1".
    static QStringList recovered(const PageLibrary &library)
    {
        QStringList ids;
        for (const PageLibrary::Page &page : library.pages()) {
            if (page.name != QLatin1String("Sheet 1"))
                ids.push_back(page.id);
        }
        return ids;
    }
};

// The index was once bounded to 8 MiB, and a list of recovered sheets longer than that was never
// written: every start found them all again, slowly, and the user's names and folders had nowhere
// to be kept.
TEST_F(ManyUnlistedSheetsTest, AListRecoveredPastTheFormerBoundIsReadBackWithTheUsersChanges)
{
    constexpr qint64 formerBound = 8 * 1024 * 1024;
    constexpr int count = 2700;
    for (int i = 0; i < count; ++i)
        writeBytes(pageFile(numberedId(i)), (longName(i) + QStringLiteral("\n12 * 3\n")).toUtf8());

    const auto first = open();
    ASSERT_EQ(first->recoveredCount(), std::size_t(count));
    EXPECT_EQ(first->leftUnlistedCount(), 0u);
    EXPECT_EQ(first->recoveryNotice(), "Recovered 2700 sheets missing from pages.json");
    EXPECT_EQ(first->indexProblem(), std::nullopt);
    EXPECT_GT(QFileInfo(indexFile).size(), formerBound);
    // The user renames one and files another in a new folder.
    const QStringList ids = recovered(*first);
    ASSERT_EQ(ids.size(), count);
    first->rename(ids[10], QStringLiteral("Budget"));
    const PageLibrary::Group folder = first->createGroup();
    first->place(ids[20], folder.id, std::nullopt);
    ASSERT_EQ(first->indexProblem(), std::nullopt);

    const auto next = open();
    EXPECT_EQ(next->recoveredCount(), 0u);
    EXPECT_EQ(next->recoveryNotice(), std::nullopt);
    EXPECT_EQ(next->groups(), first->groups());
    ASSERT_EQ(next->pages(), first->pages());
    const auto sheet = [&](const QString &id) {
        return *std::find_if(next->pages().begin(), next->pages().end(),
                             [&](const PageLibrary::Page &page) { return page.id == id; });
    };
    EXPECT_EQ(sheet(ids[10]).name, "Budget");
    EXPECT_EQ(sheet(ids[20]).group, folder.id);
    EXPECT_EQ(sheet(ids[30]).name, longName(30));
}

TEST_F(ManyUnlistedSheetsTest, WhatTheListCannotHoldStaysUnlistedAndEveryStartSaysSo)
{
    // The first run's sheet and three of these 3 KB names fit, a fourth does not.
    largestIndexSize = 10 * 1024;
    for (int i = 0; i < 5; ++i)
        writeSheet(i, 1000 * (i + 1));

    {
        const auto library = open();
        // The oldest are listed, oldest first, and the list is kept.
        EXPECT_EQ(recovered(*library), (QStringList{numberedId(0), numberedId(1), numberedId(2)}));
        EXPECT_EQ(library->recoveredCount(), 3u);
        EXPECT_EQ(library->leftUnlistedCount(), 2u);
        EXPECT_EQ(library->recoveryNotice(), "Recovered 3 sheets missing from pages.json; 2 more "
                                             "left out: the list would be too large to read back");
        EXPECT_EQ(library->indexProblem(), std::nullopt);
        EXPECT_LE(QFileInfo(indexFile).size(), *largestIndexSize);
    }
    {
        const auto library = open();
        EXPECT_EQ(recovered(*library), (QStringList{numberedId(0), numberedId(1), numberedId(2)}));
        EXPECT_EQ(library->recoveredCount(), 0u);
        EXPECT_EQ(library->leftUnlistedCount(), 2u);
        EXPECT_EQ(library->recoveryNotice(),
                  "2 sheet files in pages left unlisted: the list would be too large to read back");
        // A sheet deleted makes room for one more.
        library->removeForUndo(numberedId(1));
        library->finalizeDeletion();
    }
    const auto later = open();
    EXPECT_EQ(recovered(*later), (QStringList{numberedId(0), numberedId(2), numberedId(3)}));
    EXPECT_EQ(later->recoveryNotice(), "Recovered 1 sheet missing from pages.json; 1 more left "
                                       "out: the list would be too large to read back");
    EXPECT_LE(QFileInfo(indexFile).size(), *largestIndexSize);
}

} // namespace
} // namespace devev
