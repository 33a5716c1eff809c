#pragma once

#include "storage/SheetFile.h"

#include <QByteArray>

namespace devev::testing {

// A sheet file's bytes: the line again and again until they pass the largest size a sheet is
// edited at.
inline QByteArray tooLargeToEdit(const QByteArray &line)
{
    QByteArray bytes;
    bytes.reserve(sheetfile::largestEditableSize + line.size() + 1);
    while (bytes.size() <= sheetfile::largestEditableSize)
        bytes += line;
    return bytes;
}

} // namespace devev::testing
