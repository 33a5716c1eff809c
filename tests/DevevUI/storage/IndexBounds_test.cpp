// What another program writes in the index is bounded as the library bounds its own: a name of
// megabytes neither reaches the drawer nor grows the index past what the next start reads back.
#include "LibraryTestSupport.h"
#include "storage/NameText.h"
#include "storage/PageIndexFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;

class IndexBoundsTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // The files below reach a bound of 8 MiB, which the libraries here are given in place of
    // their own: the same rules, over files a quarter the size.
    static constexpr qint64 bound = 8 * 1024 * 1024;
    IndexBoundsTest() { largestIndexSize = bound; }

    struct Listed
    {
        QString id;
        QString name;
        QByteArray more = {}; // further members, each with a leading comma
    };

    static QByteArray quoted(const QString &text)
    {
        QByteArray bytes = text.toUtf8();
        bytes.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + bytes + '"';
    }

    static QByteArray indexOf(const std::vector<Listed> &pages, const QByteArray &rest = {})
    {
        QByteArray bytes = R"({"pages":[)";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                bytes += ',';
            bytes += R"({"id":)" + quoted(pages[i].id) + R"(,"name":)" + quoted(pages[i].name)
                     + R"(,"created":1)" + pages[i].more + '}';
        }
        return bytes + ']' + rest + '}';
    }

    // Another program's index, renamed into place as a sync tool puts it there.
    void renameIn(const QByteArray &bytes)
    {
        const QString staged = indexFile + QStringLiteral(".sync");
        writeBytes(staged, bytes);
        ASSERT_TRUE(::rename(QFile::encodeName(staged).constData(),
                             QFile::encodeName(indexFile).constData())
                    == 0);
    }

    // A name of one character holding far more code units than any name needs: a letter under
    // `marks` combining marks of three UTF-8 bytes each.
    static QString markedLetter(qsizetype marks)
    {
        return QLatin1Char('a') + QString(marks, QChar(0x20D7));
    }

    static QString numberedId(int i)
    {
        return QStringLiteral("B0DE0000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    }
};

TEST_F(IndexBoundsTest, WhatAnotherProgramWroteIsKeptWithinTheLibrarysOwnBounds)
{
    // The file stays within what a start reads: one name of 4 MB, other texts of 512 KB.
    const QString name(4 * 1024 * 1024, QLatin1Char('x'));
    const QString huge(512 * 1024, QLatin1Char('h'));
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString families;
    for (int i = 0; i < 60; ++i)
        families += family;
    const QString override = QStringLiteral("Invoice\u202Etxt.exe\u202C");
    const QByteArray folders = R"(,"groups":[{"id":)" + quoted(huge)
                               + R"(,"name":"Dropped","collapsed":false},{"id":"F","name":)"
                               + quoted(huge) + R"(,"collapsed":false}],"selected":)" + quoted(huge)
                               + R"(,"pendingDelete":[)" + quoted(huge) + "]";
    writeBytes(indexFile, indexOf(
                              {
                                  {QStringLiteral("P1"), name, R"(,"group":"F")"},
                                  {QStringLiteral("P2"), markedLetter(100000)},
                                  {QStringLiteral("P3"), families},
                                  {QStringLiteral("P4"), override, ",\"color\":" + quoted(huge)},
                                  {QStringLiteral("P5"), QStringLiteral("Filed"),
                                   ",\"group\":" + quoted(huge)},
                                  {huge, QStringLiteral("No file can have this id")},
                              },
                              folders));

    const auto library = open();
    ASSERT_EQ(library->pages().size(), 5u);
    const auto &pages = library->pages();
    EXPECT_EQ(pages[0].name, QString(60, QLatin1Char('x')));
    EXPECT_EQ(pages[0].group, QStringLiteral("F"));
    EXPECT_EQ(pages[1].name, markedLetter(nametext::largestNameLength - 1));
    EXPECT_EQ(pages[2].name, families) << "60 characters of several code units each stay whole";
    EXPECT_EQ(pages[3].name, override) << "what is stored stays as written";
    EXPECT_EQ(pages[3].color, std::nullopt);
    EXPECT_EQ(pages[4].group, std::nullopt);
    ASSERT_EQ(library->groups().size(), 1u);
    EXPECT_EQ(library->groups()[0].name, QString(60, QLatin1Char('h')));
    EXPECT_EQ(library->selectedID(), QStringLiteral("P1"));

    // What is written reads back the same, and is small.
    library->save();
    EXPECT_LT(QFileInfo(indexFile).size(), 64 * 1024);
    const auto next = open();
    EXPECT_EQ(next->pages(), library->pages());
    EXPECT_EQ(next->groups(), library->groups());
}

// Another program's sheets with names of megabytes, taken in at two saves, once made an index
// larger than a start reads: the next start set it aside, and every name and folder with it.
TEST_F(IndexBoundsTest, AnotherProgramsIndexNeverGrowsTheIndexPastWhatAStartReads)
{
    const QString first(4500 * 1024, QLatin1Char('f'));
    const QString second(4500 * 1024, QLatin1Char('s'));
    writeBytes(indexFile, indexOf({{QStringLiteral("OURS"), QStringLiteral("Ours")}}));
    const auto library = open();
    renameIn(indexOf(
        {{QStringLiteral("OURS"), QStringLiteral("Ours")}, {QStringLiteral("FIRST"), first}}));
    // The other program's next index starts from the one this library wrote, as a sync tool's
    // does: it keeps the sheet made here.
    const PageLibrary::Page made = library->create(clock, false);
    renameIn(indexOf({{QStringLiteral("OURS"), QStringLiteral("Ours")},
                      {made.id, made.name},
                      {QStringLiteral("FIRST"), QStringLiteral("First")},
                      {QStringLiteral("SECOND"), second}}));
    library->create(clock, false);

    EXPECT_LE(QFileInfo(indexFile).size(), bound);
    ASSERT_EQ(library->pages().size(), 5u);
    for (const PageLibrary::Page &page : library->pages())
        EXPECT_LE(page.name.size(), 60);
    const auto next = open();
    EXPECT_EQ(next->pages(), library->pages());
}

// Whatever the index holds, the one written is one a start reads: a compact index of thousands of
// long names that a start reads grows past the bound once written out with the library's layout;
// the index on disk then stays as it is and the status line says so.
TEST_F(IndexBoundsTest, AnIndexTooLargeToReadBackIsNeverWritten)
{
    const QString name = markedLetter(nametext::largestNameLength - 1);
    std::vector<Listed> sheets;
    PageLibrary::Index asWritten;
    for (int i = 0; i < 2650; ++i) {
        sheets.push_back({numberedId(i), name});
        asWritten.pages.push_back(
            {numberedId(i), name, std::nullopt, Instant(1), std::nullopt, false});
    }
    const QByteArray compact = indexOf(sheets);
    ASSERT_LE(compact.size(), bound);
    ASSERT_GT(asWritten.encode()->size(), bound);
    writeBytes(indexFile, compact);
    const auto library = open();
    ASSERT_EQ(library->pages().size(), 2650u);

    library->create(clock, false);
    EXPECT_EQ(library->indexProblem(),
              QStringLiteral("Sheet list not saved: it would be too large to read back"));
    EXPECT_EQ(readBytes(indexFile), compact);
    const auto next = open();
    EXPECT_EQ(next->pages().size(), 2650u);
}

} // namespace
} // namespace devev
