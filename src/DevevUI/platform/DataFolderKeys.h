#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace devev::platform {

// The short names by which this user's instances know a data folder, for the claims on it and the
// socket that brings its window back. Two, because neither alone holds in every case: the device
// and inode are the same by every path to the folder (a link, a bind mount), and the canonical
// path stays when the folder is removed and made anew. Both are hashed to a fixed length, so that
// a socket named by one fits its address even in a long temporary folder.
struct DataFolderKeys
{
    // "i" or "p" and 16 hexadecimal digits.
    static constexpr qsizetype length = 17;

    // Nothing while no folder stands at the path.
    std::optional<QString> byInode;
    QString byPath;

    static DataFolderKeys of(const QString &dataDirectory);
    // The key by inode first: the one every path to the folder shares.
    QStringList all() const;
};

} // namespace devev::platform
