// The storage model's other program: what a sync tool, an editor or a script does to the data
// folder while the application runs, at once or racing one of the application's changes.
#include "StorageModelRun.h"
#include "platform/DataFolderLock.h"
#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "storage/KnownVersion.h"
#include "storage/PageIndexFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace devev::testing::model {

// ---- Another program ---------------------------------------------------------------------------

void ModelRun::coarsen(int fd) const
{
    if (timestampSeconds_ <= 0)
        return;
    struct stat info
    { };
    if (::fstat(fd, &info) != 0)
        return;
    timespec times[2] = {info.st_atim, info.st_mtim};
    for (timespec &time : times) {
        time.tv_sec -= time.tv_sec % timestampSeconds_;
        time.tv_nsec = 0;
    }
    ::futimens(fd, times);
}

QString ModelRun::otherTarget(int which)
{
    // The open sheet, or one the index on the disk lists.
    std::vector<QString> ids;
    if (const auto index = theirIndex()) {
        for (const auto &page : index->value(QStringLiteral("pages")).toArray())
            ids.push_back(page.toObject().value(QStringLiteral("id")).toString());
    }
    std::erase_if(ids,
                  [](const QString &id) { return !PageLibrary::Index::isUsableIdentifier(id); });
    const std::size_t at = static_cast<std::size_t>(std::max(0, which)) % (ids.size() + 1);
    const QString id = at == 0 ? openId_ : ids[at - 1];
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        // A file of a sheet the index on the disk does not list (one another program's index
        // dropped) is one more sheet file the index does not list: the next start lists it.
        unlistedElsewhere_.insert(id);
        deletedForGood_.erase(id);
        droppedElsewhere_.erase(id);
    }
    return id;
}

bool ModelRun::writeTheirFile(const QString &path, const QByteArray &bytes, qsizetype cut,
                              const std::function<void()> &between)
{
    // Never through a link: the model's other program writes the data folder's own files only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    cut = std::clamp<qsizetype>(cut, 0, bytes.size());
    [[maybe_unused]] ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(cut));
    coarsen(fd);
    if (between)
        between();
    written = ::write(fd, bytes.constData() + cut, static_cast<size_t>(bytes.size() - cut));
    coarsen(fd);
    // Another program's own act between the pieces (a race) may have removed the file meanwhile:
    // what it wrote then went nowhere by its own doing.
    struct stat writtenFile
    { };
    struct stat atPath
    { };
    const bool stands = ::fstat(fd, &writtenFile) == 0 && writtenFile.st_nlink > 0
                        && ::stat(QFile::encodeName(path).constData(), &atPath) == 0
                        && atPath.st_ino == writtenFile.st_ino;
    ::close(fd);
    return stands;
}

std::optional<QJsonObject> ModelRun::theirIndex() const
{
    const QJsonDocument document
        = QJsonDocument::fromJson(fileBytes(data_ + QStringLiteral("/pages.json")));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

void ModelRun::writeTheirIndex(const QJsonObject &index)
{
    // A newer list of theirs: what an older one they brought back lacked is their word now.
    mustStay_.clear();
    // Written beside it and renamed into place, as a sync tool does.
    const QString staged = scratch_ + QStringLiteral("/pages.json");
    {
        const int fd = ::open(QFile::encodeName(staged).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const QByteArray bytes = QJsonDocument(index).toJson();
        [[maybe_unused]] const ssize_t written
            = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        coarsen(fd);
        ::close(fd);
    }
    ::rename(QFile::encodeName(staged).constData(),
             QFile::encodeName(data_ + QStringLiteral("/pages.json")).constData());
}

void ModelRun::performOther(const Step &step, bool inRace)
{
    ++otherActs_;
    performOtherNow(step, inRace);
    // Due also after a torn write the window looked at between its pieces.
    watchDue_ = true;
}

void ModelRun::performOtherNow(const Step &step, bool inRace)
{
    // While the sheets folder is away, no sheet's file is written: there is none in its place.
    const bool writesASheet = step.kind == StepKind::renameIn || step.kind == StepKind::writeInPlace
                              || step.kind == StepKind::tornWrite || step.kind == StepKind::truncate
                              || step.kind == StepKind::removeFile || step.kind == StepKind::addFile
                              || step.kind == StepKind::indexAdd;
    if (pagesAway_ && writesASheet)
        return;
    switch (step.kind) {
    case StepKind::renameIn: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        const QString staged = scratch_ + QStringLiteral("/sheet.txt");
        writeTheirFile(staged, step.text.toUtf8());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData());
        addObligation(step.text.toUtf8(), {});
        otherWritten_.insert(step.text.toUtf8());
        destroyedByOther(before);
        break;
    }
    case StepKind::writeInPlace:
    case StepKind::tornWrite: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        QByteArray bytes = step.text.toUtf8();
        const bool sameSize = (step.c & 2) && !before.isEmpty();
        if (sameSize)
            bytes = ofSize(bytes, before.size());
        // Of the same size and within the same second as the file's last change: on a file system
        // of whole-second times, its identity stays as it was.
        // The same time stamp only where the clock has not yet left the tick the file's last
        // change fell in: a write made later takes a later time on any file system.
        struct stat old
        { };
        // (A time stamp with a fraction of a second is one of a finer clock, kept from before the
        // file system's times were coarse: a later write takes a later time.)
        const auto sameTick = [&] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return old.st_mtim.tv_nsec == 0
                   && now.tv_sec - now.tv_sec % timestampSeconds_ == old.st_mtim.tv_sec;
        };
        const bool sameSecond = sameSize && timestampSeconds_ > 0
                                && ::stat(QFile::encodeName(target).constData(), &old) == 0
                                && sameTick();
        // The old text is gone as the file is cut to its first piece; the window may look then.
        // What the file holds as the second piece goes in: another writer's version that came in
        // between (a race during the window's look) is written over by this one.
        QByteArray midway;
        const bool stands = writeTheirFile(target, bytes, step.b, [&] {
            destroyedByOther(before);
            if (step.kind == StepKind::tornWrite && !inRace)
                watch();
            midway = fileBytes(target);
        });
        destroyedByOther(before); // a first piece may read as the old text still
        destroyedByOther(midway);
        // (Only where the clock is in that tick still once written: the window's look midway, or
        // the pieces, may have taken it into the next, where the file took a later time.)
        if (sameSecond && sameTick()) {
            const timespec times[2] = {old.st_atim, old.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        }
        // The same bytes written again in place are no new version: the file holds what it held.
        // What it holds once written is the version (another writer's between the pieces mixes
        // in).
        const QByteArray result = fileBytes(target);
        if (result != before && stands)
            addObligation(result, {});
        otherWritten_.insert(result);
        break;
    }
    case StepKind::truncate: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        if (isFile(target)) {
            writeTheirFile(target, {});
            otherWritten_.insert(QByteArray());
            destroyedByOther(before);
        }
        break;
    }
    case StepKind::removeFile: {
        const QString id = otherTarget(step.a);
        const QString target = sheetFile(id);
        const QByteArray before = fileBytes(target);
        mustStay_.erase(id); // no file left to tell it was written after anything
        if (isFile(target)) {
            ::unlink(QFile::encodeName(target).constData());
            destroyedByOther(before);
        }
        break;
    }
    case StepKind::addFile: {
        const QString id = madeIdentifier(1, ++made_);
        writeTheirFile(sheetFile(id), step.text.toUtf8());
        unlistedElsewhere_.insert(id);
        addObligation(step.text.toUtf8(), {});
        otherWritten_.insert(step.text.toUtf8());
        break;
    }
    case StepKind::indexRename:
    case StepKind::indexMove:
    case StepKind::indexDelete: {
        auto index = theirIndex();
        if (!index)
            break;
        QJsonArray pages = index->value(QStringLiteral("pages")).toArray();
        if (pages.isEmpty())
            break;
        const qsizetype at = std::max(0, step.a) % pages.size();
        QJsonObject page = pages[at].toObject();
        const QString id = page.value(QStringLiteral("id")).toString();
        if (step.kind == StepKind::indexRename) {
            page.insert(QStringLiteral("name"), step.text);
            pages[at] = page;
            if (!keptOutByLibrary(id))
                expectedNames_[id] = step.text;
        } else if (step.kind == StepKind::indexMove) {
            const QString group = madeIdentifier(9, std::max(0, step.b));
            QJsonArray groups = index->value(QStringLiteral("groups")).toArray();
            const bool known = std::any_of(groups.begin(), groups.end(), [&](const auto &g) {
                return g.toObject().value(QStringLiteral("id")).toString() == group;
            });
            if (!known) {
                groups.append(QJsonObject{
                    {QStringLiteral("id"), group},
                    {QStringLiteral("name"), QStringLiteral("Elsewhere %1").arg(step.b)},
                    {QStringLiteral("collapsed"), false}});
                index->insert(QStringLiteral("groups"), groups);
            }
            page.insert(QStringLiteral("group"), group);
            pages[at] = page;
            if (!keptOutByLibrary(id))
                expectedGroups_[id] = group;
        } else {
            if (pages.size() <= 1)
                break;
            pages.removeAt(at);
            const QString file = sheetFile(id);
            const QByteArray before = fileBytes(file);
            ::unlink(QFile::encodeName(file).constData());
            destroyedByOther(before);
            droppedElsewhere_[id] = id == openId_ && store_ && store_->hasUnsavedText();
            expectedNames_.erase(id);
            expectedGroups_.erase(id);
            mustStay_.erase(id);
        }
        index->insert(QStringLiteral("pages"), pages);
        writeTheirIndex(*index);
        break;
    }
    case StepKind::indexAdd: {
        auto index = theirIndex();
        if (!index)
            break;
        const QString id = madeIdentifier(2, ++made_);
        const QString name = QStringLiteral("Added elsewhere %1").arg(step.b);
        writeTheirFile(sheetFile(id), step.text.toUtf8());
        QJsonArray pages = index->value(QStringLiteral("pages")).toArray();
        pages.append(QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("created"), clock_},
                                 {QStringLiteral("pinned"), false}});
        index->insert(QStringLiteral("pages"), pages);
        writeTheirIndex(*index);
        expectedNames_[id] = name;
        addedElsewhere_.insert(id);
        addObligation(step.text.toUtf8(), {});
        otherWritten_.insert(step.text.toUtf8());
        break;
    }
    case StepKind::indexInPlace:
        editIndexInPlace(step);
        break;
    case StepKind::indexSnapshot: {
        // A sync tool's copy, kept with its time.
        struct stat info
        { };
        const QString index = data_ + QStringLiteral("/pages.json");
        if (!indexLinked_ && ::stat(QFile::encodeName(index).constData(), &info) == 0
            && S_ISREG(info.st_mode))
            snapshot_ = std::make_pair(fileBytes(index), info.st_mtim);
        break;
    }
    case StepKind::indexRestore:
        restoreIndexSnapshot();
        break;
    case StepKind::pagesAway:
        movePagesAway();
        break;
    case StepKind::pagesBack:
        putPagesBack();
        break;
    case StepKind::plantLink:
        plantLink(step);
        break;
    default:
        break;
    }
}

void ModelRun::editIndexInPlace(const Step &step)
{
    // Its own edit of the list, written over the file in place: a sheet renamed to a name of the
    // same length (so the file keeps its size), in the same second as the file's last change when
    // asked and the clock is still in it.
    const QString path = data_ + QStringLiteral("/pages.json");
    if (indexLinked_ || !isFile(path))
        return;
    const QByteArray before = fileBytes(path);
    auto index = PageLibrary::Index::decode(before);
    if (!index || index->pages.empty())
        return;
    PageLibrary::Page &page
        = index->pages[static_cast<std::size_t>(std::max(0, step.a)) % index->pages.size()];
    const QString renamed
        = QString(page.name.toUtf8().size(), page.name.startsWith(QLatin1Char('Q')) ? u'R' : u'Q');
    page.name = renamed;
    const auto bytes = index->encode();
    if (!bytes)
        return;
    struct stat old
    { };
    ::stat(QFile::encodeName(path).constData(), &old);
    // (The clock asked before the write and after it: in that tick all along.)
    const auto inOldTick = [&] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return old.st_mtim.tv_nsec == 0
               && now.tv_sec - now.tv_sec % timestampSeconds_ == old.st_mtim.tv_sec;
    };
    const bool sameTick
        = (step.c & 2) && timestampSeconds_ > 0 && bytes->size() == before.size() && inOldTick();
    if (!writeTheirFile(path, *bytes))
        return;
    mustStay_.clear();
    if (sameTick && inOldTick()) {
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    if (!keptOutByLibrary(page.id))
        expectedNames_[page.id] = renamed;
}

void ModelRun::restoreIndexSnapshot()
{
    // The older list renamed into place with the time it was made, as a sync tool brings it back.
    if (!snapshot_ || indexLinked_)
        return;
    const auto older = PageLibrary::Index::decode(snapshot_->first);
    if (!older)
        return;
    // The sheets it lacks whose files were written after it was made: it cannot have meant to
    // delete them.
    std::set<QString> inOlder;
    for (const auto &page : older->pages)
        inOlder.insert(page.id);
    // The sheets the list it replaces lacks (another program dropped them) that the library lists:
    // whether the library had taken that drop in (kept the sheet against it, and then the older
    // list adds a sheet it has, whose own name stays) cannot be told from here.
    std::set<QString> droppedInPlace;
    if (const auto inPlace = theirIndex()) {
        const std::set<QString> listedThere = [&] {
            std::set<QString> ids;
            for (const auto &page : inPlace->value(QStringLiteral("pages")).toArray())
                ids.insert(page.toObject().value(QStringLiteral("id")).toString());
            return ids;
        }();
        for (const QString &id : listedIds()) {
            if (!listedThere.count(id))
                droppedInPlace.insert(id);
        }
    }
    for (const QString &id : listedIds()) {
        struct stat info
        { };
        if (inOlder.count(id) || ::stat(QFile::encodeName(sheetFile(id)).constData(), &info) != 0)
            continue;
        // (Only where the files can be seen: a look while the sheets folder is away cannot.)
        platform::FileIdentity file;
        file.modifiedSeconds = info.st_mtim.tv_sec;
        file.modifiedNanoseconds = info.st_mtim.tv_nsec;
        platform::FileIdentity made;
        made.modifiedSeconds = snapshot_->second.tv_sec;
        made.modifiedNanoseconds = snapshot_->second.tv_nsec;
        if (!pagesAway_ && KnownVersion::surelyAfter(file, made))
            mustStay_.insert(id);
    }
    // A file its list lacks stays on the disk: a sheet file no list names, which the next start
    // lists, should the list drop it (or never list it).
    QDirIterator files(pagesAway_ ? away_ : data_ + QStringLiteral("/pages"),
                       {QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks);
    while (files.hasNext()) {
        const QString id = QFileInfo(files.next()).completeBaseName();
        if (!inOlder.count(id) && PageLibrary::Index::isUsableIdentifier(id)) {
            unlistedElsewhere_.insert(id);
            // A deletion the list that recorded it no longer holds may come back with the file.
            deletedForGood_.erase(id);
        }
    }
    const QString staged = scratch_ + QStringLiteral("/pages.json");
    if (!writeTheirFile(staged, snapshot_->first))
        return;
    const timespec times[2] = {snapshot_->second, snapshot_->second};
    ::utimensat(AT_FDCWD, QFile::encodeName(staged).constData(), times, 0);
    ::rename(QFile::encodeName(staged).constData(),
             QFile::encodeName(data_ + QStringLiteral("/pages.json")).constData());
    // What it lists is its last word: names and folders as they were, sheets deleted since
    // listed again by its doing, and no name or folder for those it lacks.
    std::erase_if(expectedNames_, [&](const auto &entry) { return !inOlder.count(entry.first); });
    std::erase_if(expectedGroups_, [&](const auto &entry) { return !inOlder.count(entry.first); });
    for (const auto &page : older->pages) {
        // (A sheet the user deleted in this run is one the library keeps out: its name is none.
        // Nor has one the list in place dropped, as above.)
        if (keptOutByLibrary(page.id) || droppedInPlace.count(page.id)) {
            expectedNames_.erase(page.id);
            expectedGroups_.erase(page.id);
        } else {
            expectedNames_[page.id] = page.name;
            expectedGroups_[page.id] = page.group;
        }
        deletedForGood_.erase(page.id);
        droppedElsewhere_.erase(page.id);
        addedElsewhere_.insert(page.id);
    }
}

void ModelRun::movePagesAway()
{
    const QString pages = data_ + QStringLiteral("/pages");
    if (pagesAway_ || !QFileInfo(pages).isDir() || QFileInfo(pages).isSymLink())
        return;
    QDir(away_).removeRecursively();
    if (::rename(QFile::encodeName(pages).constData(), QFile::encodeName(away_).constData()) != 0)
        return;
    pagesAway_ = true;
    // The application may look at an older list now without the files that tell it older.
    mustStay_.clear();
    writeTheirFile(pages, "not a folder\n");
}

void ModelRun::putPagesBack()
{
    const QString pages = data_ + QStringLiteral("/pages");
    if (!pagesAway_)
        return;
    if (isFile(pages))
        ::unlink(QFile::encodeName(pages).constData());
    if (::rename(QFile::encodeName(away_).constData(), QFile::encodeName(pages).constData()) != 0)
        return; // something else stands there now; the folder stays away
    pagesAway_ = false;
    // Files in it the list does not name (a start made while it was away found none) are ones
    // the next start lists.
    const std::set<QString> listed = listedIds();
    QDirIterator files(pages, {QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks);
    while (files.hasNext()) {
        const QString id = QFileInfo(files.next()).completeBaseName();
        if (!listed.count(id) && !deletedForGood_.count(id) && id != pendingId_)
            unlistedElsewhere_.insert(id);
    }
}

void ModelRun::plantLink(const Step &step)
{
    // A link to a file of the user's outside the data folder, where the index or a sheet's file
    // was: what stood there is gone by that program's act.
    const bool index = std::max(0, step.a) % 4 == 2;
    const QString target = index || pagesAway_ ? QString() : otherTarget(step.a);
    const QString at = index ? data_ + QStringLiteral("/pages.json")
                             : (target.isEmpty() ? QString() : sheetFile(target));
    mustStay_.erase(target); // no file left to tell it was written after anything
    if (at.isEmpty() || (index && indexLinked_))
        return;
    const QByteArray before = isFile(at) ? fileBytes(at) : QByteArray();
    ::unlink(QFile::encodeName(at).constData());
    if (::symlink(QFile::encodeName(outside_ + QStringLiteral("/secret.txt")).constData(),
                  QFile::encodeName(at).constData())
        != 0)
        return;
    destroyedByOther(before);
    if (index) {
        // The list is gone: names and folders are no one's word any more, deletions it said are
        // unsaid, and the sheet files it listed are files no list names, which a start lists.
        indexLinked_ = true;
        expectedNames_.clear();
        expectedGroups_.clear();
        droppedElsewhere_.clear();
        mustStay_.clear();
        snapshot_.reset();
        QDirIterator files(pagesAway_ ? away_ : data_ + QStringLiteral("/pages"),
                           {QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks);
        while (files.hasNext()) {
            const QString id = QFileInfo(files.next()).completeBaseName();
            if (!PageLibrary::Index::isUsableIdentifier(id))
                continue;
            // A deletion the list recorded, its file not yet discarded, is unsaid with it.
            unlistedElsewhere_.insert(id);
            deletedForGood_.erase(id);
        }
    }
}

} // namespace devev::testing::model
