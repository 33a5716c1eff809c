// Another program writing "pages.json" while the drawer shows it: the drawer follows within about a
// second, without any change of its own, and the notebook stays on a listed sheet.
#include "DrawerHarness.h"
#include "storage/NoteStore.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace devev::testing {
namespace {

// Time enough for the watch (a second at most) on a loaded machine; it only tells a drawer that
// follows from one that never does.
constexpr int followTime = 8000;

struct TwoSheets
{
    DrawerHarness h;
    QString budget, trip;

    TwoSheets()
    {
        budget = h.firstSheet("Budget");
        writeFileText(fileOf(budget), QStringLiteral("rent = 1200"));
        trip = h.addSheet("Trip", std::nullopt, QStringLiteral("fuel 80"));
        h.launch();
    }
    QString fileOf(const QString &id) const
    {
        return h.dataDirectory() + QStringLiteral("/pages/") + id + QStringLiteral(".txt");
    }
    QString indexFile() const { return h.dataDirectory() + QStringLiteral("/pages.json"); }

    // A script's edit of the index: its sheets changed, then renamed into place.
    void otherProgramEditsSheets(const std::function<void(QJsonArray &)> &change) const
    {
        QFile in(indexFile());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray pages = root[QStringLiteral("pages")].toArray();
        change(pages);
        root[QStringLiteral("pages")] = pages;
        const QString written = indexFile() + QStringLiteral(".sync");
        writeFileText(written, QString::fromUtf8(QJsonDocument(root).toJson()));
        EXPECT_EQ(::rename(QFile::encodeName(written).constData(),
                           QFile::encodeName(indexFile()).constData()),
                  0);
    }
    // The sheets the index file lists.
    QStringList listedIDs() const
    {
        QStringList ids;
        const QJsonObject root = QJsonDocument::fromJson(fileText(indexFile()).toUtf8()).object();
        for (const QJsonValue &page : root[QStringLiteral("pages")].toArray())
            ids.append(page.toObject()[QStringLiteral("id")].toString());
        return ids;
    }
    void otherProgramRemoves(const QString &id) const
    {
        otherProgramEditsSheets([&](QJsonArray &pages) {
            for (qsizetype i = pages.size(); i-- > 0;) {
                if (pages[i].toObject()[QStringLiteral("id")].toString() == id)
                    pages.removeAt(i);
            }
        });
        QFile::remove(fileOf(id));
    }
};

TEST(PagesOutsideChanges, ASheetAnotherProgramAddsShowsInTheDrawerWithoutAChangeHere)
{
    TwoSheets s;
    const QString laptop = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000D");
    writeFileText(s.fileOf(laptop), QStringLiteral("from the laptop"));
    s.otherProgramEditsSheets([&](QJsonArray &pages) {
        pages.append(QJsonObject{{"id", laptop}, {"name", "Laptop"}, {"created", 1717581000.0}});
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QJsonObject page = pages[i].toObject();
            if (page[QStringLiteral("name")] == QStringLiteral("Trip"))
                page[QStringLiteral("name")] = QStringLiteral("Road Trip");
            pages[i] = page;
        }
    });
    EXPECT_TRUE(spinUntil([&] { return s.h.rowTexts().contains("Laptop"); }, followTime))
        << s.h.rowTexts().join(", ").toStdString();
    EXPECT_EQ(s.h.rowTexts(), (QStringList{"Budget", "Road Trip", "Laptop"}));
    EXPECT_EQ(s.h.notebook().textView()->text(), QStringLiteral("rent = 1200"));
}

TEST(PagesOutsideChanges, TheOpenSheetAnotherProgramDeletesGivesWayToTheNextOne)
{
    TwoSheets s;
    ASSERT_EQ(s.h.library().selectedID(), s.budget);
    s.otherProgramRemoves(s.budget);
    EXPECT_TRUE(spinUntil([&] { return !s.h.rowTexts().contains("Budget"); }, followTime));
    EXPECT_EQ(s.h.rowTexts(), QStringList{"Trip"});
    EXPECT_EQ(s.h.library().selectedID(), s.trip);
    EXPECT_TRUE(spinUntil([&] { return s.h.notebook().textView()->text() == "fuel 80"; }, 10000));
}

TEST(PagesOutsideChanges, TheOpenSheetWithTypingNotYetSavedStaysWhenAnotherProgramDeletesIt)
{
    TwoSheets s;
    type(s.h.notebook().textView(), " + 30");
    ASSERT_TRUE(s.h.notebook().notes().hasUnsavedText());
    s.otherProgramRemoves(s.budget);
    // Taken in at the latest when the store writes the typing.
    EXPECT_TRUE(spinUntil([&] { return !s.h.notebook().notes().hasUnsavedText(); }, followTime));
    spinEventLoop(1500);
    EXPECT_EQ(s.h.rowTexts(), (QStringList{"Budget", "Trip"}));
    EXPECT_EQ(s.h.library().selectedID(), s.budget);
    EXPECT_EQ(fileText(s.fileOf(s.budget)), QStringLiteral("rent = 1200 + 30"));
    EXPECT_EQ(s.listedIDs(), (QStringList{s.budget, s.trip}));
}

} // namespace
} // namespace devev::testing
