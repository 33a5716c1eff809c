#pragma once

#include "platform/Files.h"
#include "platform/Folder.h"
#include "support/Expected.h"

#include <QByteArray>
#include <QString>

// Reading a sheet's file within bounds: anyone can put a file of any size in the sheets folder, and
// neither opening, searching nor listing a sheet may exhaust the memory or hold the window. The
// file is reached beneath the folder it is read in (the data folder): nothing is read through a
// link that leads out of it (platform::ReadFailure::Kind::outside).
namespace devev::sheetfile {

// A sheet file larger than this opens read-only, showing its beginning: the window could not hold
// it and still answer every key at once.
constexpr qint64 largestEditableSize = 10 * 1024 * 1024;
// How much of such a file is shown: whole lines up to this many bytes.
constexpr qint64 readOnlyBeginningSize = 2 * 1024 * 1024;

struct Bytes
{
    QByteArray bytes;
    qint64 fileSize = 0;
    // False when the file is larger than largestEditableSize and only its beginning was read.
    bool whole = true;
};

// The file's bytes: all of them up to largestEditableSize, else its beginning (whole lines, or
// whole UTF-8 characters without a line break, up to readOnlyBeginningSize).
Expected<Bytes, platform::ReadFailure> readBytes(const platform::Folder &folder,
                                                 const QString &relative);

struct Text
{
    QString text;
    qint64 fileSize = 0;
    bool whole = true;
};

// The same as UTF-8 text, exactly as stored (a byte-order mark stays); bytes that are not UTF-8
// fail as such.
Expected<Text, platform::ReadFailure> readText(const platform::Folder &folder,
                                               const QString &relative);

// The first line of the file as text (without its line break), read from at most its first few
// kilobytes; why not when the file cannot be read or that line is not UTF-8.
Expected<QString, platform::ReadFailure> readFirstLine(const platform::Folder &folder,
                                                       const QString &relative);

} // namespace devev::sheetfile
