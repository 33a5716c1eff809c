// Where the steps meet the features they check: the clipboards, the find bar and the drawer.

#include "app/AppDelegate.h"
#include "commands/CommandSet.h"
#include "selfcheck/ShortcutCheck.h"
#include "storage/PageLibrary.h"

namespace devev {

void ShortcutCheck::installResultClipboard() { }

std::optional<QString> ShortcutCheck::resultClipboardText() const
{
    return std::nullopt;
}

std::optional<QString> ShortcutCheck::editorClipboardText() const
{
    return std::nullopt;
}

void ShortcutCheck::installEditorClipboard() { }

void ShortcutCheck::clearEditorClipboard() { }

bool ShortcutCheck::isFindBarVisible() const
{
    return false;
}

void ShortcutCheck::hideFindBar() { }

void ShortcutCheck::deleteSelectedSheet()
{
    app.commands()->trigger(u"deleteSelected");
}

void ShortcutCheck::finishSheetDeletion()
{
    app.library()->finalizeDeletion();
}

bool ShortcutCheck::isUndoBarShown() const
{
    return false;
}

} // namespace devev
