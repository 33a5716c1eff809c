/*
 * Derives a data folder's keys by hashing its path and, when it exists, its device and inode
 * numbers.
 */
#include "platform/DataFolderKeys.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {

namespace {

QString keyOf(char kind, const QByteArray &identity)
{
    // Keeps 16 of the digest's 64 hexadecimal digits; the kind letter makes it 17.
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256)
                                .toHex()
                                .left(DataFolderKeys::length - 1);
    return QLatin1Char(kind) + QString::fromLatin1(hash);
}

} // namespace

DataFolderKeys DataFolderKeys::of(const QString &dataDirectory)
{
    const QFileInfo folder(dataDirectory);
    const QString canonical = folder.canonicalFilePath();
    // The canonical path is empty when nothing stands there, so the cleaned absolute path takes
    // its place.
    const QString path
        = canonical.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : canonical;
    DataFolderKeys keys;
    keys.byPath = keyOf('p', path.toUtf8());
    struct stat info
    { };
    if (::stat(QFile::encodeName(dataDirectory).constData(), &info) == 0)
        keys.byInode = keyOf('i', QByteArray::number(quint64(info.st_dev)) + ':'
                                      + QByteArray::number(quint64(info.st_ino)));
    return keys;
}

QStringList DataFolderKeys::all() const
{
    QStringList keys;
    if (byInode)
        keys.append(*byInode);
    keys.append(byPath);
    return keys;
}

} // namespace devev::platform
