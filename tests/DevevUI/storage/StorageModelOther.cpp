// The storage model's other program: what a sync tool, an editor or a script does to the data
// folder while the application runs, at once or racing one of the application's changes.
#include "StorageModelRun.h"
#include "platform/DataFolderLock.h"
#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/Folder.h"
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
    performOtherNow(step, inRace);
    // Due also after a torn write the window looked at between its pieces.
    watchDue_ = true;
}

void ModelRun::performOtherNow(const Step &step, bool inRace)
{
    switch (step.kind) {
    case StepKind::renameIn: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        const QString staged = scratch_ + QStringLiteral("/sheet.txt");
        writeTheirFile(staged, step.text.toUtf8());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData());
        addObligation(step.text.toUtf8(), {});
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
        const auto sameTick = [&] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return now.tv_sec - now.tv_sec % timestampSeconds_ == old.st_mtim.tv_sec;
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
        if (sameSecond) {
            const timespec times[2] = {old.st_atim, old.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        }
        // The same bytes written again in place are no new version: the file holds what it held.
        // What it holds once written is the version (another writer's between the pieces mixes
        // in).
        const QByteArray result = fileBytes(target);
        if (result != before && stands)
            addObligation(result, {});
        break;
    }
    case StepKind::truncate: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        if (isFile(target)) {
            writeTheirFile(target, {});
            destroyedByOther(before);
        }
        break;
    }
    case StepKind::removeFile: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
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
        break;
    }
    default:
        break;
    }
}

} // namespace devev::testing::model
