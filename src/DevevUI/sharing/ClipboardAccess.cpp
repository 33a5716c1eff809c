/*
 * Binds both functions to the application's global clipboard, which is looked up at each call, so
 * a QGuiApplication must exist by then.
 */
#include "sharing/ClipboardAccess.h"

#include <QClipboard>
#include <QGuiApplication>

namespace devev {

ClipboardAccess ClipboardAccess::system()
{
    return {[] { return QGuiApplication::clipboard()->text(); },
            [](const QString &text) {
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(text);
            }};
}

} // namespace devev
