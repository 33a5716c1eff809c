#pragma once

#include "storage/PageLibrary.h"

#include <cstdint>
#include <functional>
#include <map>

#include <QByteArray>
#include <QString>

namespace devev {

// The drawer's search: a sheet matches when its name, or else the text of its file (of a sheet too
// large to edit, the beginning it opens with), contains the query, ignoring case and accents
// ("resume" finds "Résumé" and "RÉSUMÉ").
namespace drawersearch {

// The form both sides of a comparison take: decomposed, without combining marks, case-folded.
QString folded(const QString &text);
// The same for a valid UTF-8 text, giving UTF-8.
QByteArray foldedUtf8(QByteArrayView text);

} // namespace drawersearch

// The folded texts of the sheet files, each read again as soon as its file's size, modification
// time or inode differs from the reading kept. A search types one character at a time over every
// sheet; folding a thousand sheets anew for each keystroke would take far longer than a frame.
class SheetTextIndex
{
public:
    // How the sheet files are looked at and read (the library's, PageLibrary::sheetIdentity and
    // sheetBytes).
    struct SheetFiles
    {
        std::function<std::optional<platform::FileIdentity>(const QString &id)> identity;
        std::function<Expected<sheetfile::Bytes, platform::ReadFailure>(const QString &id)> read;
    };
    explicit SheetTextIndex(SheetFiles files);
    // The files "<id>.txt" of the folder, read beneath it.
    static SheetFiles filesIn(const QString &folder);

    // The folded text of the sheet's file as UTF-8 (searched as bytes: a UTF-8 text contains
    // another exactly when its bytes do); empty for a missing or unreadable file.
    const QByteArray &foldedText(const QString &id);
    // Readings of sheets that are no longer listed are dropped.
    void forgetAllBut(const std::vector<PageLibrary::Page> &pages);

private:
    struct Reading
    {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds since the epoch
        // The file's inode: a sheet saved by replacing its file within one tick of the file
        // system's clock, at the same size, is still a new file.
        std::uint64_t file = 0;
        QByteArray folded;
    };

    SheetFiles files_;
    std::map<QString, Reading> readings_;
};

using PageMatcher = std::function<bool(const PageLibrary::Page &)>;

// The predicate for a trimmed, non-empty query.
PageMatcher searchMatcher(const QString &query, SheetTextIndex &texts);

} // namespace devev
