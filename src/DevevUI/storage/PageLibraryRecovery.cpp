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

// A file name made of the sheet's name: one line, no folder separators, not hidden.
QString textFileName(const QString &sheetName)
{
    QString name;
    for (const QChar character : sheetName)
        name.append(character == QLatin1Char('/') || character.category() == QChar::Other_Control
                            || character == QChar::LineSeparator
                            || character == QChar::ParagraphSeparator
                        ? QLatin1Char(' ')
                        : character);
    name = nametext::trimmedOfSpacesAndTabs(name);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = nametext::trimmedOfSpacesAndTabs(name);
    // A name from the index may be longer than a file name may be.
    for (qsizetype count = 60; count > 0 && name.toUtf8().size() > 200; --count)
        name = nametext::leadingCharacters(name, count);
    return name.isEmpty() ? QStringLiteral("Sheet") : name;
}

bool isIndexName(const QString &name)
{
    return name == QLatin1String("pages.json");
}

bool isSheetFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".txt"))
           && PageLibrary::Index::isUsableIdentifier(name.chopped(4));
}

} // namespace

void PageLibrary::putLeftoverIndexInPlace()
{
    if (pagesLeadOut_ || platform::somethingExistsAt(indexFile()))
        return;
    const auto leftovers = platform::leftoverTemporaries(directory_, isIndexName);
    for (auto leftover = leftovers.rbegin(); leftover != leftovers.rend(); ++leftover) {
        if (leftover->size > 0) {
            platform::moveWithoutReplacing(leftover->path, indexFile());
            return;
        }
    }
}

void PageLibrary::takeInLeftoverIndexes(const std::set<QString> &setAside)
{
    for (const platform::LeftoverFile &leftover :
         platform::leftoverTemporaries(directory_, isIndexName)) {
        if (leftover.size == 0) {
            platform::removeRegularFile(leftover.path);
            continue;
        }
        const auto bytes
            = platform::readWholeFile(leftover.path, Index::largestFileSize, directory_);
        const auto index = bytes ? Index::decode(*bytes) : std::nullopt;
        if (!index) {
            // Cut short, or no index at all: kept as an index that could not be read is. One that
            // cannot be read now (permissions) stays as it is.
            if (bytes || bytes.error().kind == platform::ReadFailure::Kind::tooLarge
                || bytes.error().kind == platform::ReadFailure::Kind::notUtf8)
                platform::moveUnreadableAside(leftover.path, indexFile(), now_());
            continue;
        }
        // A sheet without a file holds nothing, and may be one deleted since: only the sheets
        // with a file come in, with the folders they are in.
        Index adding;
        std::set<QString> groupsUsed;
        // (The sheets listed already stay in the list, as neighbours that place the others.)
        for (const Page &page : index->pages) {
            if (setAside.count(page.id)
                || (!indexOfPage(page.id) && !platform::somethingExistsAt(pageFile(page.id))))
                continue;
            if (page.group && !indexOfPage(page.id))
                groupsUsed.insert(*page.group);
            adding.pages.push_back(page);
        }
        adding.groups.emplace();
        for (const Group &group : index->groups.value_or(std::vector<Group>{})) {
            if (groupsUsed.count(group.id))
                adding.groups->push_back(group);
        }
        const std::size_t before = pages_.size();
        mergeIndex(adding);
        recoveredCount_ += pages_.size() - before;
        takenInLeftoverIndexes_.push_back(leftover.path);
    }
}

void PageLibrary::removeTakenInLeftoverIndexes()
{
    // Only once the index in place lists what they added; until then the next start takes them
    // in again.
    const bool listed = indexWritable_ && !indexWaits_ && !indexProblem_
                        && platform::fileIdentity(indexFile()).has_value();
    if (listed) {
        for (const QString &path : takenInLeftoverIndexes_)
            platform::removeRegularFile(path);
    }
    takenInLeftoverIndexes_.clear();
}

void PageLibrary::takeInSheetLeftovers(const std::set<QString> &setAside)
{
    const auto leftovers = platform::leftoverTemporaries(pagesFolder(), isSheetFileName);
    // Newest first: when the sheet has no file, the newest version takes its place.
    for (auto leftover = leftovers.rbegin(); leftover != leftovers.rend(); ++leftover) {
        const QString id = QFileInfo(leftover->destination).fileName().chopped(4);
        const QString file = pageFile(id);
        if (leftover->size == 0 || platform::sameContents(leftover->path, file, directory_)) {
            platform::removeRegularFile(leftover->path);
            continue;
        }
        if (setAside.count(id)) {
            discardFile(id, leftover->path);
            continue;
        }
        if (!platform::somethingExistsAt(file)) {
            platform::moveWithoutReplacing(leftover->path, file);
            continue;
        }
        const QString newID = newIdentifier();
        if (platform::moveWithoutReplacing(leftover->path, pageFile(newID)))
            continue;
        // A listed sheet's version is named after it; an unlisted one is recovered below with the
        // other unlisted files.
        if (const auto index = indexOfPage(id)) {
            const Page &sheet = pages_[*index];
            const Page version{newID,       keptVersionName(sheet.name, names()),
                               sheet.color, now_(),
                               sheet.group, false};
            pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, version);
            ++recoveredCount_;
        }
    }
}

void PageLibrary::recoverUnlistedSheets(const std::set<QString> &setAside)
{
    // The files of a folder elsewhere are not the library's sheets, and their first lines would be
    // written into the index as names.
    if (pagesLeadOut_)
        return;
    takeInLeftoverIndexes(setAside);
    takeInSheetLeftovers(setAside);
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

std::optional<QString> PageLibrary::keepTextOfUnreadableFile(const QString &id, const QString &text)
{
    // A sheet deleted meanwhile, here or by another program, takes its text with it.
    if (!indexOfPage(id))
        return std::nullopt;
    return keepUnwritableText(id, text.toUtf8());
}

std::optional<QString> PageLibrary::keepUnwritableText(const QString &id, const QByteArray &text)
{
    // A new file, never over anything.
    const auto writeNew = [&](const QString &target) {
        auto staged = platform::StagedFile::write(target, text, directory_);
        return staged && !staged->moveTo(target);
    };
    if (QFileInfo(pagesFolder()).isDir()) {
        const auto added = addSheetAfter(id, movedTextName, writeNew);
        if (!added)
            return std::nullopt;
        if (onUnwritableTextKept)
            onUnwritableTextKept(added->first, added->second);
        return QStringLiteral("Couldn't write this sheet's file, so its text went to a new sheet");
    }
    // The sheets folder is gone and something else stands in its place, so no sheet takes the
    // text; the data folder itself does, in a file the user can find by the sheet's name.
    const auto index = indexOfPage(id);
    const QString base = textFileName(index ? pages_[*index].name : QString());
    auto staged
        = platform::StagedFile::write(directory_ + QLatin1Char('/') + base, text, directory_);
    if (!staged)
        return std::nullopt;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString name
            = attempt == 1 ? base : base + QLatin1Char(' ') + QString::number(attempt);
        const QString file = name + QStringLiteral(".txt");
        // "note.txt" is the older single sheet, which a first run takes over.
        if (file == QLatin1String("note.txt")
            || staged->moveTo(directory_ + QLatin1Char('/') + file))
            continue;
        // The file's name first: a narrow status line still shows where the text is.
        return QStringLiteral("Written to \u201c%1\u201d in the data folder: the pages folder "
                              "takes no files")
            .arg(file);
    }
    return std::nullopt;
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
