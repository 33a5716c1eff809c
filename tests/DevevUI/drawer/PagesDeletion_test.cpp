// Deleting sheets from the drawer: the undo bar, its timer, the Undo command, the Trash, and a
// deletion that stays undoable when another sheet is opened.
#include "DrawerHarness.h"
#include "chrome/StatusButton.h"
#include "storage/NoteStore.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFileInfo>

namespace devev::testing {
namespace {

// Three sheets with files, the middle one open, the window shown.
struct ThreeSheets
{
    DrawerHarness h;
    // These hold sheet ids, not names. The library calls, fileOf() and the data of a QAction take
    // ids, while the row and page lists the tests compare show the names "A", "B" and "C".
    QString a, b, c;

    ThreeSheets()
    {
        // firstSheet() is given only a name, so A's text is written straight into its file; B and
        // C get theirs through addSheet(). All three are in place before launch().
        a = h.firstSheet("A");
        writeFileText(fileOf(a), QStringLiteral("a text"));
        b = h.addSheet("B", std::nullopt, QStringLiteral("b text"));
        c = h.addSheet("C", std::nullopt, QStringLiteral("c text"));
        h.launch();
        // Selecting a sheet in the library and switching the notebook to its store are separate
        // calls. The tests read both the selection and the editor's text, so both have to point at
        // B.
        h.library().select(b);
        h.notebook().switchTo(h.library().store(b));
        h.reload();
    }
    // The tests compare this path as an exact string with the entries of h.discarded, so it has to
    // be spelled the same way the drawer spells it.
    QString fileOf(const QString &id) const
    {
        return h.dataDirectory() + QStringLiteral("/pages/") + id + QStringLiteral(".txt");
    }
};

TEST(PagesDeletion, TheDeleteKeyRemovesTheSheetAndShowsTheUndoBar)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    // The flag holds the opposite of the last value signalled. It starts as true, so it can only
    // become false below if the signal really arrived with shown == true, and undoing has to send
    // a second signal to turn it back.
    bool sumBarMayShow = true;
    QObject::connect(&h.drawer(), &PagesController::undoBarShownChanged,
                     [&](bool shown) { sumBarMayShow = !shown; });
    pressKey(h.drawer().table(), Qt::Key_Backspace);
    EXPECT_EQ(h.rowTexts(), (QStringList{"A", "C"}));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("C")) << "the next sheet opens";
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("c text"));
    EXPECT_TRUE(h.drawer().isUndoBarShown());
    EXPECT_FALSE(sumBarMayShow);
    EXPECT_EQ(h.drawer().undoBar()->label()->text(), QStringLiteral("Sheet Deleted"));
    // The fatal assertion below is needed because the role and name checks dereference this
    // pointer.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(h.drawer().undoBar());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Sheet Deleted"));
    EXPECT_EQ(h.drawer().undoBar()->undoButton()->toolTip(),
              QStringLiteral("Bring the Sheet Back (Ctrl+Z)"));
    EXPECT_TRUE(h.drawer().undoTimer().isActive());
    // The length of the undo period is read from the timer, in milliseconds, rather than waited
    // for, which keeps the test fast.
    EXPECT_EQ(h.drawer().undoTimer().interval(), 6000);
    EXPECT_EQ(h.notebook().undo().undoActionName(), QStringLiteral("Delete Sheet"));
    EXPECT_TRUE(QFileInfo::exists(s.fileOf(s.b))) << "the file waits for the undo period";

    // Centred on the editor, 10 above its bottom.
    const QRect bar = h.drawer().undoBar()->geometry();
    const QRect editor = h.notebook().textView()->geometry();
    // QRect::center() rounds to whole pixels, so a bar and an editor whose widths differ in parity
    // cannot share an exact centre; one pixel is allowed. The vertical check is exact, because
    // bottom() counts the same way for both: an editor bottom of 599 needs a bar bottom of 589.
    EXPECT_LE(std::abs(bar.center().x() - editor.center().x()), 1);
    EXPECT_EQ(bar.bottom(), editor.bottom() - 10);

    // Undoing from the bar has to clean up in three places: the bar hides, the entry leaves the
    // notebook's undo stack, and the timer stops. An entry left behind would offer to restore a
    // sheet that is already back.
    h.drawer().undoBar()->undoButton()->click();
    EXPECT_EQ(h.rowTexts(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("B"));
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("b text"));
    EXPECT_FALSE(h.drawer().isUndoBarShown());
    EXPECT_TRUE(sumBarMayShow);
    EXPECT_FALSE(h.notebook().undo().canUndo()) << "the Undo command no longer offers it";
    EXPECT_FALSE(h.drawer().undoTimer().isActive());
}

// The bar is measured and placed only while it shows (measuring it loads fonts the window's
// first frame does not need): the editor's size when it appears, and every size after, count.
TEST(PagesDeletion, TheUndoBarTakesItsPlaceFromTheEditorWhenItAppearsAndFollowsItWhileShown)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    // The text in `when` is added to each failure message, since both calls fail on the same
    // lines. The width check catches a bar that was shown without having been measured.
    auto expectCentredAboveEditorBottom = [&](const char *when) {
        const QRect bar = h.drawer().undoBar()->geometry();
        const QRect editor = h.notebook().textView()->geometry();
        EXPECT_GT(bar.width(), 0) << when;
        EXPECT_LE(std::abs(bar.center().x() - editor.center().x()), 1) << when;
        EXPECT_EQ(bar.bottom(), editor.bottom() - 10) << when;
    };
    // The window changes size while the bar is hidden.
    const QRect before = h.notebook().textView()->geometry();
    // The new size reaches the editor through the event loop, so the test spins until its geometry
    // differs from the one saved before. The assertion that the bar is still hidden keeps this a
    // test of appearing, not of following.
    h.window().resize(900, 640);
    ASSERT_TRUE(spinUntil([&] { return h.notebook().textView()->geometry() != before; }, 10000));
    ASSERT_FALSE(h.drawer().isUndoBarShown());

    // With no action passed, the open sheet is deleted, here B.
    h.drawer().deleteSelected(nullptr);
    ASSERT_TRUE(h.drawer().isUndoBarShown());
    expectCentredAboveEditorBottom("shown after the window grew");

    // A fresh baseline is needed: compared with `before`, the wait could end at once, since the
    // editor already differs from it.
    const QRect shownAt = h.notebook().textView()->geometry();
    h.window().resize(760, 560);
    ASSERT_TRUE(spinUntil([&] { return h.notebook().textView()->geometry() != shownAt; }, 10000));
    expectCentredAboveEditorBottom("the window shrank while it showed");
}

TEST(PagesDeletion, TheUndoCommandRestoresTheSheetOnceEvenAfterAnotherSheetWasOpened)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    // An action carrying a sheet id as its data makes deleteSelected() act on that sheet instead
    // of the open one, so A goes while B stays open.
    QAction contextDelete;
    contextDelete.setData(s.a);
    h.drawer().deleteSelected(&contextDelete);
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("B")) << "another sheet stays open";

    // Opening another sheet forgets that sheet's typing, not the deletion the bar offers.
    h.library().select(s.c);
    h.notebook().switchTo(h.library().store(s.c));
    ASSERT_EQ(h.notebook().undo().undoActionName(), QStringLiteral("Delete Sheet"));
    // This undo goes through the notebook's stack, not the bar's button, and its effect is waited
    // for. Afterwards neither undo nor redo is left, so the deletion can be neither restored twice
    // nor repeated from the stack.
    h.notebook().undo().undo();
    ASSERT_TRUE(spinUntil([&] { return !h.drawer().isUndoBarShown(); }, 10000));
    EXPECT_EQ(h.pageNames(), (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(h.library().pendingDeletion());
    EXPECT_FALSE(h.notebook().undo().canUndo());
    EXPECT_FALSE(h.notebook().undo().canRedo());
}

TEST(PagesDeletion, CtrlZInTheEditorBringsTheSheetBackAndOpensIt)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    h.drawer().deleteSelected(nullptr);
    ASSERT_EQ(h.library().selected()->name, QStringLiteral("C"));
    // The key goes to the editor, which now shows C. The deletion of B is still the newest undo
    // step, so Ctrl+Z restores and reopens B rather than changing C's text.
    pressKey(h.notebook().textView(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return h.library().pages().size() == 3; }, 10000));
    EXPECT_EQ(h.pageNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("B"));
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("b text"));
    EXPECT_FALSE(h.drawer().isUndoBarShown());
}

TEST(PagesDeletion, TypingJustBeforeADeletionStaysItsOwnUndoStep)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    // The open sheet's text becomes "b textx". The deletion that follows must be recorded as a
    // step of its own: the first undo brings C back and leaves the "x", the second removes the
    // "x". Merged into one step, a single undo would take both.
    type(h.notebook().textView(), QStringLiteral("x"));
    QAction contextDelete;
    contextDelete.setData(s.c);
    h.drawer().deleteSelected(&contextDelete);
    h.notebook().undo().undo();
    ASSERT_TRUE(spinUntil([&] { return h.library().pages().size() == 3; }, 10000));
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("b textx"));
    EXPECT_EQ(h.notebook().undo().undoActionName(), QStringLiteral("Typing"));
    h.notebook().undo().undo();
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("b text"));
}

TEST(PagesDeletion, WhenTheTimeIsUpTheFileGoesToTheTrash)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    // The duration is replaced before the deletion because deleting is what starts the timer; the
    // bar then expires almost at once.
    h.drawer().undoBarDuration = [] { return 0.001; };
    h.drawer().deleteSelected(nullptr);
    ASSERT_TRUE(spinUntil([&] { return !h.drawer().isUndoBarShown(); }, 10000));
    EXPECT_EQ(h.discarded, (QStringList{s.fileOf(s.b)}));
    EXPECT_FALSE(h.library().pendingDeletion());
    EXPECT_NE(h.notebook().undo().undoActionName(), QStringLiteral("Delete Sheet"));
}

TEST(PagesDeletion, ASecondDeletionMakesTheFirstFinal)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    QAction deleteA;
    deleteA.setData(s.a);
    QAction deleteC;
    deleteC.setData(s.c);
    // A's deletion is pending until C's begins, which sends A's file to the Trash and leaves only
    // B. Undo then restores C alone, giving "B", "C", and no older step for A remains.
    h.drawer().deleteSelected(&deleteA);
    h.drawer().deleteSelected(&deleteC);
    EXPECT_EQ(h.discarded, (QStringList{s.fileOf(s.a)}));
    EXPECT_EQ(h.pageNames(), (QStringList{"B"}));
    h.drawer().undoBar()->undoButton()->click();
    EXPECT_EQ(h.pageNames(), (QStringList{"B", "C"}));
    EXPECT_FALSE(h.notebook().undo().canUndo());
}

TEST(PagesDeletion, TheLastSheetCannotBeDeleted)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Only");
    // The refusal is one beep, with no bar and no undo step. Other tests here press Backspace;
    // this one covers the Delete key.
    pressKey(h.drawer().table(), Qt::Key_Delete);
    EXPECT_EQ(h.beeps, 1);
    EXPECT_EQ(h.pageNames(), (QStringList{"Only"}));
    EXPECT_FALSE(h.drawer().isUndoBarShown());
    EXPECT_FALSE(h.notebook().undo().canUndo());
}

TEST(PagesDeletion, DeleteWithAModifierIsNotTheDeleteCommand)
{
    for (const auto modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        // Each modifier gets its own three sheets, so a wrong deletion under one cannot disturb
        // the count for the next.
        ThreeSheets s;
        pressKey(s.h.drawer().table(), Qt::Key_Backspace, modifier);
        EXPECT_EQ(s.h.pageNames().size(), 3);
    }
}

TEST(PagesDeletion, QuittingMakesAPendingDeletionFinal)
{
    ThreeSheets s;
    DrawerHarness &h = s.h;
    h.drawer().deleteSelected(nullptr);
    // Called directly in place of a real quit. The later undoDelete() finds nothing pending and
    // must leave the list as it is.
    h.drawer().finalizePendingDeletion();
    EXPECT_EQ(h.discarded, (QStringList{s.fileOf(s.b)}));
    EXPECT_FALSE(h.drawer().isUndoBarShown());
    EXPECT_FALSE(h.notebook().undo().canUndo());
    h.drawer().undoDelete();
    EXPECT_EQ(h.pageNames(), (QStringList{"A", "C"})) << "nothing is left to bring back";
}

} // namespace
} // namespace devev::testing
