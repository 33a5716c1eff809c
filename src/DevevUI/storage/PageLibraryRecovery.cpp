#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "storage/NameText.h"
#include "storage/PageIndexFile.h"
#include "storage/PageLibrary.h"
#include "storage/SheetFile.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev {

namespace {

constexpr qsizetype recoveredNameLength = 60;

// The first line of the text, without spaces and tabs at its ends, cut to a name's length.
QString nameFromFirstLine(const QString &text)
{
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (character == QLatin1Char('\n') || character == QLatin1Char('\r')
            || character == QChar::LineSeparator || character == QChar::ParagraphSeparator) {
            end = i;
            break;
        }
    }
    const QString line = nametext::trimmedOfSpacesAndTabs(text.left(end));
    return nametext::leadingCharacters(line, recoveredNameLength);
}

} // namespace

void PageLibrary::recoverUnlistedSheets(const std::set<QString> &setAside)
{
    // The files of a folder elsewhere are not the library's sheets, and their first lines would be
    // written into the index as names.
    if (pagesLeadOut_)
        return;
    std::set<QString> listed = setAside;
    for (const Page &page : pages_)
        listed.insert(page.id);

    QFileInfoList files = QDir(pagesFolder())
                              .entryInfoList({QStringLiteral("*.txt")},
                                             QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // Oldest first, so the drawer keeps the order in which they were written.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime left = a.lastModified();
        const QDateTime right = b.lastModified();
        return left != right ? left < right : a.fileName() < b.fileName();
    });

    std::size_t unnamed = 0;
    for (const QFileInfo &file : files) {
        const QString id = file.completeBaseName();
        if (!Index::isUsableIdentifier(id) || listed.count(id))
            continue;
        // Only the first line is read: a file of any size is listed at once (and opens read-only
        // when it is too large to edit). A link that leads out of the data folder is not a sheet:
        // nothing is read through it, and it is left out.
        const auto firstLine = sheetfile::readFirstLine(file.filePath(), directory_);
        if (!firstLine && firstLine.error().kind == platform::ReadFailure::Kind::outside) {
            ++skippedCount_;
            continue;
        }
        QString name = firstLine ? nameFromFirstLine(*firstLine) : QString();
        if (name.isEmpty())
            name = QStringLiteral("Recovered %1").arg(++unnamed);
        const double modified
            = static_cast<double>(file.lastModified().toMSecsSinceEpoch()) / 1000.0;
        pages_.push_back(Page{id, name, std::nullopt, Instant(modified), std::nullopt, false});
        listed.insert(id);
        ++recoveredCount_;
    }
}

std::optional<std::pair<PageLibrary::Page, PageLibrary::Page>>
PageLibrary::addSheetAfter(const QString &id, NameMaker name,
                           const std::function<bool(const QString &file)> &place)
{
    const auto index = indexOfPage(id);
    if (!index)
        return std::nullopt;
    // A copy: the save below may take in sheets another program listed, before this one.
    const Page sheet = pages_[*index];
    const Page added{
        newIdentifier(), name(sheet.name, names()), sheet.color, now_(), sheet.group, false};
    if (!place(pageFile(added.id)))
        return std::nullopt;
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, added);
    save();
    return std::make_pair(sheet, added);
}

bool PageLibrary::keepChangedVersion(const QString &id, const QString &file)
{
    // Moved, not copied: the other program's bytes stay exactly as it wrote them, and the sheet's
    // own file is free for its store's edit.
    const auto added = addSheetAfter(id, keptVersionName, [&](const QString &target) {
        return platform::renameEntry(QFile::encodeName(file).toStdString(),
                                     QFile::encodeName(target).toStdString())
               == 0;
    });
    if (added && onChangedVersionKept)
        onChangedVersionKept(added->first, added->second);
    return added.has_value();
}

bool PageLibrary::keepUnwritableText(const QString &id, platform::StagedFile &file)
{
    const auto added = addSheetAfter(id, movedTextName,
                                     [&](const QString &target) { return !file.moveTo(target); });
    if (added && onUnwritableTextKept)
        onUnwritableTextKept(added->first, added->second);
    return added.has_value();
}

std::optional<QString> PageLibrary::recoveryNotice() const
{
    // Told once: the index written now lists them. An index that is not kept finds them again at
    // every start, and its own problem is what the window shows.
    std::optional<QString> recovered;
    if (recoveredCount_ == 1 && indexWritable_)
        recovered = QStringLiteral("Recovered 1 sheet missing from pages.json");
    else if (recoveredCount_ > 1 && indexWritable_)
        recovered
            = QStringLiteral("Recovered %1 sheets missing from pages.json").arg(recoveredCount_);
    if (skippedCount_ == 0)
        return recovered;
    if (recovered) {
        return *recovered
               + (skippedCount_ == 1 ? QStringLiteral("; skipped 1 link out of the data folder")
                                     : QStringLiteral("; skipped %1 links out of the data folder")
                                           .arg(skippedCount_));
    }
    return skippedCount_ == 1
               ? QStringLiteral("Skipped 1 file in pages that links out of the data folder")
               : QStringLiteral("Skipped %1 files in pages that link out of the data folder")
                     .arg(skippedCount_);
}

} // namespace devev
