// The window's background in the drawer and around the editor: a drag moves the window, a plain
// click does not start a move (a window manager would hold the keyboard for it), and a rename
// field stands alone over its row.
#include "DrawerHarness.h"
#include "chrome/TintView.h"
#include "chrome/WindowDrag.h"
#include "chrome/WordmarkLabel.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesDelegate.h"
#include "drawer/PagesTable.h"
#include "notebook/NotebookShell.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace devev::testing {
namespace {

void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(WindowBackground, OnlyADragHandsTheWindowToTheWindowManager)
{
    DrawerHarness h;
    h.launch();
    h.drawer().searchField()->setText("zzz");
    ASSERT_TRUE(h.drawer().noMatchesLabel()->isVisible());

    struct Row
    {
        const char *name;
        QWidget *pressed; // where the press lands
        QWidget *owner;   // the view that stands for the window's background
    };
    const Row rows[] = {
        {"drawer backdrop", h.drawer().view(), h.drawer().view()},
        {"No Matches", h.drawer().noMatchesLabel(), h.drawer().view()},
        {"tint", h.notebook().shell().tintView(), h.notebook().shell().tintView()},
        {"wordmark", h.notebook().shell().wordmark(), h.notebook().shell().wordmark()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *drag = row.owner->findChild<WindowDrag *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(drag, nullptr);
        int moves = 0;
        drag->startMove = [&moves](QWindow &) { ++moves; };
        const QPoint at(4, 4);

        // A click, even with a tremble under the drag distance, starts nothing.
        sendMouse(row.pressed, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(row.pressed, QEvent::MouseMove, at + QPoint(1, 0), Qt::LeftButton);
        sendMouse(row.pressed, QEvent::MouseButtonRelease, at + QPoint(1, 0), Qt::NoButton);
        EXPECT_EQ(moves, 0);

        // A drag hands the move over once.
        const QPoint far = at + QPoint(QApplication::startDragDistance() + 2, 0);
        sendMouse(row.pressed, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(row.pressed, QEvent::MouseMove, far, Qt::LeftButton);
        sendMouse(row.pressed, QEvent::MouseMove, far + QPoint(10, 0), Qt::LeftButton);
        sendMouse(row.pressed, QEvent::MouseButtonRelease, far, Qt::NoButton);
        EXPECT_EQ(moves, 1);

        // Moving with no button held is no drag.
        sendMouse(row.pressed, QEvent::MouseMove, far + QPoint(20, 0), Qt::NoButton);
        EXPECT_EQ(moves, 1);
    }
}

TEST(WindowBackground, AClickOnNoMatchesLeavesTheSearchWithItsEscapes)
{
    DrawerHarness h;
    h.launch();
    DrawerSearchField *field = h.drawer().searchField();
    field->setFocus();
    QTest::keyClicks(field, "zzz");
    ASSERT_TRUE(h.drawer().noMatchesLabel()->isVisible());

    QTest::mouseClick(h.drawer().noMatchesLabel(), Qt::LeftButton);
    h.drawer().searchDrawer();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // Esc in a field with text clears it; Esc in the empty field gives the editor the keys.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), h.notebook().textView());
}

TEST(RenameField, TheRowUnderTheFieldLeavesItsNameToTheField)
{
    DrawerHarness h;
    const QString sheet = h.firstSheet("Groceries");
    const QString folder = h.addFolder("Trips");
    h.launch();
    h.reload();

    struct Row
    {
        QString text;
        QString id;
        bool isGroup;
    };
    for (const Row &row : {Row{"Groceries", sheet, false}, Row{"folder:Trips", folder, true}}) {
        SCOPED_TRACE(row.text.toStdString());
        const int index = h.rowOf(row.text);
        ASSERT_GE(index, 0);
        PagesTable *table = h.drawer().table();
        const QModelIndex cell = table->model()->index(index, 0);
        const QRect rowRect = table->visualRect(cell);
        const auto paintRow = [&] {
            QStyleOptionViewItem option;
            option.rect = QRect(QPoint(0, 0), rowRect.size());
            if (table->selectionModel()->isSelected(cell))
                option.state |= QStyle::State_Selected;
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            table->itemDelegate()->paint(&painter, option, cell);
            return image;
        };
        const QImage named = paintRow();
        h.drawer().startEditing(row.id, row.isGroup);
        ASSERT_TRUE(h.drawer().renameField());
        const QImage renaming = paintRow();

        // Only the name goes, and it goes whole: every pixel that differs lies under the field,
        // and some do.
        const QRect field = h.drawer().renameField()->geometry().translated(-rowRect.topLeft());
        int differing = 0;
        for (int y = 0; y < named.height(); ++y) {
            for (int x = 0; x < named.width(); ++x) {
                if (named.pixel(x, y) == renaming.pixel(x, y))
                    continue;
                ++differing;
                EXPECT_TRUE(field.contains(x, y)) << x << "," << y;
            }
        }
        EXPECT_GT(differing, 0) << "the old name is drawn under the field";

        QTest::keyClicks(h.drawer().renameField(), "Zed");
        QTest::keyClick(h.drawer().renameField(), Qt::Key_Escape);
        EXPECT_EQ(paintRow(), named) << "the name comes back when the rename ends";
    }
}

} // namespace
} // namespace devev::testing
