// What the drawer's cells show: heights, colour dots, indentation, screen-reader texts, and which
// rows can be selected.
#include "DrawerHarness.h"
#include "drawer/PagesDelegate.h"
#include "storage/NoteStore.h"
#include "storage/ShownName.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace devev::testing {
namespace {

// The fill and the painted dot are checked together: a colour that can be read fills the dot, and
// anything else leaves a ring with a clear middle.
TEST(PagesCells, DotsFillForColoursThatReadAndRingOtherwise)
{
    struct Row
    {
        std::optional<QString> hex;
        std::optional<QColor> fill;
    };
    // The last six hex digits give the colour: in 12DFFF57 the leading 12 is ignored, which leaves
    // DFFF57. 1FFFFFFFF needs 33 bits and gives no colour, and neither does "red", as r is not a
    // hex digit.
    const Row rows[] = {
        {QStringLiteral("DFFF57"), QColor(0xDF, 0xFF, 0x57)},
        {QStringLiteral("+ff0000"), QColor(0xFF, 0, 0)},
        {QStringLiteral("12DFFF57"), QColor(0xDF, 0xFF, 0x57)},
        {QStringLiteral("1FFFFFFFF"), std::nullopt},
        {QStringLiteral("red"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        const auto fill = PagesDelegate::dotColor(row.hex);
        // This has to stop the test on a mismatch, because the comparison below reads the expected
        // colour without checking that there is one.
        ASSERT_EQ(fill.has_value(), row.fill.has_value()) << row.hex.value_or("none").toStdString();
        if (fill) {
            EXPECT_EQ(fill->rgb(), row.fill->rgb());
        }
        const QImage dot = PagesDelegate::dot(row.hex, 10);
        const QColor centre = dot.pixelColor(5, 5);
        // The dot is 10 wide, so (5, 5) is in its middle and (1, 5) on its left rim. Together they
        // tell a filled dot from a ring.
        const QColor edge = dot.pixelColor(1, 5);
        if (row.fill) {
            EXPECT_EQ(centre.rgb(), row.fill->rgb());
        } else {
            EXPECT_EQ(centre.alpha(), 0) << "an empty ring";
            EXPECT_GT(edge.alpha(), 0);
        }
    }
}

TEST(PagesCells, RowHeightsAndScreenReaderTexts)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("Loose");
    h.addSheet("In Work", work);
    const QString budget = h.addSheet("Budget");
    h.library().setColor(budget, QStringLiteral("4DABF7"));
    h.library().setPinned(budget, true, std::nullopt);
    h.reload();
    ASSERT_EQ(h.rowTexts(), (QStringList{"§Pinned", "Budget", "§Folders", "folder:Work", "In Work",
                                         "§Sheets", "Loose"}));
    const PagesModel &model = h.drawer().model();
    // In the order of the rows above: the title at the top takes 24 and the two further down 40,
    // sheets take 30 and the folder 26.
    const int heights[] = {24, 30, 40, 26, 30, 40, 30};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(model.heightOfRow(i), heights[i]) << i;
        // The model's height is that of the content alone; the table adds the spacing to every
        // row.
        EXPECT_EQ(h.drawer().table()->rowRect(i).height(), heights[i] + PagesDelegate::rowSpacing)
            << i;
    }
    // A row past the end gets the height of a plain sheet row.
    EXPECT_EQ(model.heightOfRow(99), 30);
    EXPECT_EQ(model.accessibleText(1), QStringLiteral("Budget, colour labelled, pinned"));
    // Budget is loose and In Work is the folder's one sheet, so the word is in the singular. The
    // text also says whether the folder is open.
    EXPECT_EQ(model.accessibleText(3), QStringLiteral("Work folder, 1 sheet, expanded"));
    EXPECT_EQ(model.accessibleText(0), QStringLiteral("Pinned"));
    EXPECT_FALSE(model.shownRow(1)->indented) << "a pinned sheet is not indented";
    EXPECT_TRUE(model.shownRow(4)->indented);
    EXPECT_FALSE(model.shownRow(6)->indented);
    // Screen readers ask through this role, so it has to give the same text as the direct call.
    EXPECT_EQ(model.data(model.index(3), Qt::AccessibleTextRole).toString(),
              model.accessibleText(3));
}

// Names come from an index any program may write: what draws nothing or steers the text's
// direction is shown, and the name stands apart from what is drawn beside it.
TEST(PagesCells, NamesShowWhatTheyHoldAndStandApart)
{
    struct Row
    {
        QString stored;
        QString shown;
    };
    // Three emoji held together by U+200D, which draws nothing itself. Writing the joiners out
    // would break the one picture into three.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // A black flag followed by tag characters that draw nothing and the closing U+E007F. They
    // belong to the flag, unlike the lone U+E0041 in the rows below.
    const QString scotland
        = QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
    const Row rows[] = {
        {QStringLiteral("Invoice\u202Etxt.exe\u202C"),
         QStringLiteral("Invoice<U+202E>txt.exe<U+202C>")},
        {QStringLiteral("Sheet\u200B 1"), QStringLiteral("Sheet<U+200B> 1")},
        {QStringLiteral("Rent\nMay\t\u007F"), QStringLiteral("Rent<U+000A>May<U+0009><U+007F>")},
        {QStringLiteral("\u2066a\u2069\u00ADb\uFEFF\u3164"),
         QStringLiteral("<U+2066>a<U+2069><U+00AD>b<U+FEFF><U+3164>")},
        // Joiners and selectors that belong to the characters around them stay; alone, they show.
        {family, family},
        {scotland, scotland},
        {QStringLiteral("\u2764\uFE0F Love"), QStringLiteral("\u2764\uFE0F Love")},
        {QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
         QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")},
        {QStringLiteral("\uFE0FA \u200DB\u200D \U000E0041"),
         QStringLiteral("<U+FE0F>A <U+200D>B<U+200D> <U+E0041>")},
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD 2"),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD 2")},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(visibleName(row.stored), row.shown);
        // U+2068 opens an isolate and U+2069 closes it, so a name written from right to left
        // cannot reorder the text beside it.
        EXPECT_EQ(shownName(row.stored), QChar(0x2068) + row.shown + QChar(0x2069));
    }
    // The name is cut to 60 characters, however long the stored one is.
    EXPECT_EQ(visibleName(QString(4 * 1024 * 1024, QLatin1Char('x'))),
              QString(60, QLatin1Char('x')));

    // As drawn: each name is drawn as the plain text of what it holds, and no longer like the
    // text an override turns around, nor (with a zero-width space) like the name without it.
    DrawerHarness h;
    h.launch();
    // One name in three forms: as stored, with its hidden characters written out, and as it would
    // look if they took effect. U+202E turns "txt.exe" around, so that name would read
    // "Invoiceexe.txt".
    struct Drawn
    {
        QString stored;
        QString holds;
        QString lookalike;
    };
    const Drawn drawn[] = {
        {QStringLiteral("Invoice\u202Etxt.exe\u202C"),
         QStringLiteral("Invoice<U+202E>txt.exe<U+202C>"), QStringLiteral("Invoiceexe.txt")},
        {QStringLiteral("Sheet\u200B 1"), QStringLiteral("Sheet<U+200B> 1"),
         QStringLiteral("Sheet 1")},
    };
    h.firstSheet(QStringLiteral("Open"));
    for (const Drawn &row : drawn) {
        // All three forms become sheets, because a cell can only be painted for a name that has a
        // row.
        for (const QString &name : {row.stored, row.holds, row.lookalike})
            h.addSheet(name);
    }
    h.reload();
    QAbstractItemDelegate *delegate = h.drawer().table()->itemDelegate();
    // Paints the row with this stored name on a black image of its own. Size, background and
    // options are the same for every call, so two images differ only if the cells' contents do.
    auto cell = [&](const QString &name) {
        QImage image(200, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate->paint(&painter, option, h.drawer().model().index(h.rowOf(name)));
        return image;
    };
    for (const Drawn &row : drawn) {
        EXPECT_EQ(cell(row.stored), cell(row.holds)) << row.holds.toStdString();
        EXPECT_NE(cell(row.stored), cell(row.lookalike)) << row.lookalike.toStdString();
    }
    EXPECT_TRUE(h.pageNames().contains(QStringLiteral("Invoice\u202Etxt.exe\u202C")))
        << "the stored name stays as written";
}

TEST(PagesCells, CountsLeaveOutPinnedSheetsAndFollowTheSearch)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.firstSheet("Loose");
    for (const char *name : {"W1", "W2", "W3", "Pinned one"})
        h.addSheet(name, work);
    // Work holds four sheets. The pinned one is listed in the pinned block, so the folder counts
    // three.
    h.library().setPinned(h.idOf("Pinned one"), true, std::nullopt);
    h.library().setCollapsed(work, true);
    h.reload();
    EXPECT_EQ(h.drawer().model().shownRow(h.rowOf("folder:Work"))->count, 3);
    EXPECT_EQ(h.drawer().model().accessibleText(h.rowOf("folder:Work")),
              QStringLiteral("Work folder, 3 sheets, collapsed"));
    // One of the folder's sheets matches, and the count follows what is listed, not what is filed.
    h.drawer().searchField()->setText(QStringLiteral("W2"));
    const ShownRow *folder = h.drawer().model().shownRow(h.rowOf("folder:Work"));
    EXPECT_EQ(folder->count, 1);
    EXPECT_FALSE(folder->row.asGroup()->collapsed) << "shown open during the search";
    EXPECT_EQ(h.drawer().model().heightOfRow(h.rowOf("folder:Work")), 26);
}

TEST(PagesCells, OnlySheetRowsCanBeSelected)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    const PagesModel &model = h.drawer().model();
    for (const QString &row : {QStringLiteral("§Folders"), QStringLiteral("folder:Work")})
        EXPECT_FALSE(model.flags(model.index(h.rowOf(row))) & Qt::ItemIsSelectable)
            << row.toStdString();
    EXPECT_TRUE(model.flags(model.index(h.rowOf("B"))) & Qt::ItemIsSelectable);
}

TEST(PagesCells, SelectingTheOpenSheetAgainNeitherFlushesNorReloads)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    type(h.notebook().textView(), QStringLiteral("pending"));
    const auto store = h.notebook().sharedNotes();
    // The selection is cleared first, because selecting a row that is already selected changes
    // nothing and would not reach the drawer.
    h.drawer().table()->selectionModel()->clearSelection();
    h.drawer().table()->selectionModel()->select(h.drawer().model().index(h.rowOf("A")),
                                                 QItemSelectionModel::ClearAndSelect);
    // The same store means that the sheet was not loaded again; the edited state below means that
    // the typed text was not written out either.
    EXPECT_EQ(h.notebook().sharedNotes(), store);
    EXPECT_EQ(store->status().kind, NoteStore::Status::Kind::edited) << "not flushed";
}

TEST(PagesCells, TheTableRefusesADragFromElsewhere)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    PagesTable *table = h.drawer().table();
    QMimeData data;
    // The data is a valid row of this very list, so the drag can be refused only for where it
    // comes from.
    data.setData(PagesController::rowType(), (QStringLiteral("p:") + h.idOf("A")).toUtf8());
    // The table's own check is kept and called from the wrapper, which only notes what it was
    // asked. The answer is still the real one.
    const auto validate = table->onValidateDrop;
    bool askedAboutOutsideDrag = false;
    table->onValidateDrop
        = [&](const QMimeData &payload, bool fromThisTable, DropTarget proposed, double pointerY) {
              askedAboutOutsideDrag = !fromThisTable;
              return validate(payload, fromThisTable, proposed, pointerY);
          };
    const QPoint at = table->rowRect(1).center();
    // The event is sent without a drag having started in the table, so the table is not its
    // source.
    QDragEnterEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    EXPECT_TRUE(askedAboutOutsideDrag);
    EXPECT_FALSE(move.isAccepted()) << "the drag's source is not this table";
    EXPECT_FALSE(table->dropIndicator());
}

} // namespace
} // namespace devev::testing
