/*
 * Copies plain text to and from the desktop's clipboard or a stored string, with an unavailable
 * clipboard reported through the return value.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace devev::platform {

bool SystemPasteboard::writeText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(text);
    // The clipboard answers what it really holds: a desktop that refused the text shows up here.
    const QMimeData *held = clipboard->mimeData();
    return held != nullptr && held->hasText() && held->text() == text;
}

std::optional<QString> SystemPasteboard::text() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return std::nullopt;
    // The clipboard owns this data and may drop it when its contents change, so it is used at
    // once.
    const QMimeData *held = clipboard->mimeData();
    if (held == nullptr || !held->hasText())
        return std::nullopt;
    return held->text();
}

bool MemoryPasteboard::writeText(const QString &text)
{
    if (!available_)
        return false;
    text_ = text;
    // A refused write is not counted, and clear() leaves the count as it is.
    ++writes_;
    return true;
}

std::optional<QString> MemoryPasteboard::text() const
{
    // The stored text is only hidden: it can be read again after setAvailable(true).
    if (!available_)
        return std::nullopt;
    return text_;
}

} // namespace devev::platform
