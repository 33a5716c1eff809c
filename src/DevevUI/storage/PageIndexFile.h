#pragma once

#include "storage/PageLibrary.h"

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace devev {

// "pages.json": one object with "pages" (required), "selected", "groups" and "pendingDelete"
// (optional); sheets with "id", "name", "created" (seconds since 1970, a real) required and
// "color", "group", "pinned" optional; folders with "id", "name" and "collapsed", all required.
// An optional key holding null counts as missing, unknown keys are ignored.
struct PageLibrary::Index
{
    std::vector<Page> pages;
    std::optional<QString> selected;
    std::optional<std::vector<Group>> groups;
    std::optional<std::vector<QString>> pendingDelete;

    // An index larger than this is taken for a damaged one. A hundred thousand sheets and more fit
    // in it (one of 100,000 sheets with short names takes 15 MB, which a start reads and takes in
    // within a few tenths of a second); reading more would hold the launch.
    static constexpr qint64 largestFileSize = 32 * 1024 * 1024;

    // The longest identifier kept: one that still names a file "<id>.txt" (255 bytes).
    static constexpr qsizetype largestIdentifierSize = 251;
    // The longest colour label kept; a label is six hexadecimal digits.
    static constexpr qsizetype largestColorLength = 16;

    // Nothing when the bytes are no such object: invalid JSON or UTF-8, a required key missing, a
    // value of the wrong type or a creation time out of range. A sheet whose identifier cannot
    // name a file in the sheets folder (empty, ".", "..", longer than a file name, or holding "/"
    // or NUL), which would let the index reach files outside it, is left out alone, and so is a
    // folder whose identifier is longer. Whatever another program wrote is bounded as the library
    // bounds its own: names are cut to the name limit (NameText.h), and a longer colour label, or
    // a longer identifier where one refers to a sheet or folder, reads as none. So an index that
    // reads is never one the library writes back too large to read again.
    static std::optional<Index> decode(const QByteArray &bytes);

    // Pretty, sorted keys, as the index is always written: "groups" always (an empty array when
    // there are none), "selected" when there is one, "pendingDelete" only when there is one.
    // Nothing when a value cannot be encoded (a creation time that is not finite).
    std::optional<QByteArray> encode() const;
    // How many bytes one more sheet adds to the encoding of an index that lists at least one: what
    // listing it costs the next start, which reads no more than largestFileSize. Nothing when the
    // sheet cannot be encoded.
    static std::optional<qsizetype> encodedSizeOfOneMore(const Page &page);

    static bool isUsableIdentifier(const QString &id);
};

} // namespace devev
