// Actions registered on the notebook's undo history by someone other than the open sheet's
// editing: they outlive a switch to another sheet and can be taken out by their registrar.
#include "notebook/UndoHistory.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

TEST(UndoHistoryTargets, OpeningAnotherSheetKeepsOnlyTargetedActions)
{
    UndoHistory history;
    int drawerUndos = 0;
    const int drawer = 0;
    history.registerAction({QStringLiteral("Typing"), {}, {}});
    history.registerAction({QStringLiteral("Delete Sheet"), [&] { ++drawerUndos; }, {}, &drawer});
    history.registerAction({QStringLiteral("Typing"), {}, {}});
    history.removeSheetActions();
    EXPECT_EQ(history.undoActionName(), QStringLiteral("Delete Sheet"));
    EXPECT_TRUE(history.hasActions(&drawer));
    history.undo();
    EXPECT_EQ(drawerUndos, 1);
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    history.removeActions(&drawer);
    EXPECT_FALSE(history.canRedo());
    EXPECT_FALSE(history.hasActions(&drawer));
}

} // namespace
} // namespace devev
