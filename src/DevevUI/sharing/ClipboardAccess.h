#pragma once

#include <functional>

#include <QString>

namespace devev {

// The plain text of the clipboard, read and written by sharing; tests put their own in its place.
struct ClipboardAccess
{
    // The clipboard's plain text; empty when it holds none.
    std::function<QString()> text;
    // Replaces whatever the clipboard holds with the plain text.
    std::function<void(const QString &)> setText;

    // The system clipboard of the running application.
    static ClipboardAccess system();
};

} // namespace devev
