// What the drawer's cells show: heights, colour dots, indentation, screen-reader texts, and which
// rows can be selected.
#include "DrawerHarness.h"
#include "drawer/PagesDelegate.h"
#include "storage/NoteStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

namespace devev::testing {
namespace {

TEST(PagesCells, DotsFillForColoursThatReadAndRingOtherwise)
{
    struct Row
    {
        std::optional<QString> hex;
        std::optional<QColor> fill;
    };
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
        ASSERT_EQ(fill.has_value(), row.fill.has_value()) << row.hex.value_or("none").toStdString();
        if (fill) {
            EXPECT_EQ(fill->rgb(), row.fill->rgb());
        }
        const QImage dot = PagesDelegate::dot(row.hex, 10);
        const QColor centre = dot.pixelColor(5, 5);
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
    const int heights[] = {24, 30, 40, 26, 30, 40, 30};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(model.heightOfRow(i), heights[i]) << i;
        EXPECT_EQ(h.drawer().table()->rowRect(i).height(), heights[i] + PagesDelegate::rowSpacing)
            << i;
    }
    EXPECT_EQ(model.heightOfRow(99), 30);
    EXPECT_EQ(model.accessibleText(1), QStringLiteral("Budget, colour labelled, pinned"));
    EXPECT_EQ(model.accessibleText(3), QStringLiteral("Work folder, 1 sheet, expanded"));
    EXPECT_EQ(model.accessibleText(0), QStringLiteral("Pinned"));
    EXPECT_FALSE(model.shownRow(1)->indented) << "a pinned sheet is not indented";
    EXPECT_TRUE(model.shownRow(4)->indented);
    EXPECT_FALSE(model.shownRow(6)->indented);
    EXPECT_EQ(model.data(model.index(3), Qt::AccessibleTextRole).toString(),
              model.accessibleText(3));
}

TEST(PagesCells, CountsLeaveOutPinnedSheetsAndFollowTheSearch)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.firstSheet("Loose");
    for (const char *name : {"W1", "W2", "W3", "Pinned one"})
        h.addSheet(name, work);
    h.library().setPinned(h.idOf("Pinned one"), true, std::nullopt);
    h.library().setCollapsed(work, true);
    h.reload();
    EXPECT_EQ(h.drawer().model().shownRow(h.rowOf("folder:Work"))->count, 3);
    EXPECT_EQ(h.drawer().model().accessibleText(h.rowOf("folder:Work")),
              QStringLiteral("Work folder, 3 sheets, collapsed"));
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
    h.drawer().table()->selectionModel()->clearSelection();
    h.drawer().table()->selectionModel()->select(h.drawer().model().index(h.rowOf("A")),
                                                 QItemSelectionModel::ClearAndSelect);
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
    data.setData(PagesController::rowType(), (QStringLiteral("p:") + h.idOf("A")).toUtf8());
    const auto validate = table->onValidateDrop;
    bool askedAboutOutsideDrag = false;
    table->onValidateDrop
        = [&](const QMimeData &payload, bool fromThisTable, DropTarget proposed, double pointerY) {
              askedAboutOutsideDrag = !fromThisTable;
              return validate(payload, fromThisTable, proposed, pointerY);
          };
    const QPoint at = table->rowRect(1).center();
    QDragEnterEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    EXPECT_TRUE(askedAboutOutsideDrag);
    EXPECT_FALSE(move.isAccepted()) << "the drag's source is not this table";
    EXPECT_FALSE(table->dropIndicator());
}

} // namespace
} // namespace devev::testing
