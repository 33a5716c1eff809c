// The storage model's checks: the versions every writer completed and where they must be found,
// and what must hold after every step.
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
#include <QRegularExpression>

namespace devev::testing::model {

// ---- The model ---------------------------------------------------------------------------------

void ModelRun::addObligation(const QByteArray &text, const QString &origin)
{
    if (!text.isEmpty())
        obligations_.push_back(Obligation{text, true, origin});
}

void ModelRun::collectSaves()
{
    bool wrote = false;
    // What the editor held when each written text was handed over: written over knowingly.
    std::set<QByteArray> heldWhenHanded;
    for (auto it = handed_.begin(); it != handed_.end();) {
        const auto &[store, text] = it->second;
        if (store->hasUnsavedText()) {
            ++it;
            continue;
        }
        // Written (to its own file, or to a sheet of its own when the file could not take it):
        // the sheet's text the application wrote before is superseded by the user's own.
        const QString origin = QStringLiteral("app ") + it->first;
        // The text this process wrote of the sheet before is one it replaced knowing it, when the
        // new one went into the sheet's own file.
        const auto held = handedWhileEditorHeld_.find(it->first);
        // (A text that went elsewhere may equal what the file holds, as after an undo.)
        if (!store->waitsToTakeBackText() && isFile(sheetFile(it->first))
            && fileBytes(sheetFile(it->first)) == text.toUtf8()) {
            if (const auto before = writtenThisProcess_.find(it->first);
                before != writtenThisProcess_.end() && before->second != text.toUtf8())
                replacedByApp_[it->first].insert(before->second);
            // Written again, a text is the sheet's version again, not one replaced.
            replacedByApp_[it->first].erase(text.toUtf8());
            writtenThisProcess_[it->first] = text.toUtf8();
            if (held != handedWhileEditorHeld_.end())
                heldWhenHanded.insert(held->second.begin(), held->second.end());
            movedAwayWhileEditorHeld_.erase(it->first);
            textWentElsewhere_.erase(it->first);
        } else {
            // Gone elsewhere (the sheet's file could not take it): it waits to come back to the
            // file, and should it, it takes over what the editor held then.
            textWentElsewhere_.insert(it->first);
            if (held != handedWhileEditorHeld_.end())
                movedAwayWhileEditorHeld_[it->first] = held->second;
        }
        if (held != handedWhileEditorHeld_.end())
            handedWhileEditorHeld_.erase(held);
        std::erase_if(obligations_, [&](const Obligation &o) { return o.origin == origin; });
        addObligation(text.toUtf8(), origin);
        // Written after another program's index dropped the sheet: the user's text keeps it.
        if (const auto dropped = droppedElsewhere_.find(it->first);
            dropped != droppedElsewhere_.end())
            dropped->second = true;
        it = handed_.erase(it);
        wrote = true;
    }
    if (!wrote)
        return;
    // A version the store wrote over knowingly (the editor took it in) stays in the editor, or,
    // once the editor's history went, is superseded by the user's text.
    const auto listed = listedTexts();
    const auto editor = editorTexts();
    std::erase_if(obligations_, [&](Obligation &o) {
        if (!o.onDisk || listed.count(o.text))
            return false;
        if (editor.count(o.text)) {
            o.onDisk = false;
            return false;
        }
        return heldWhenHanded.count(o.text) > 0;
    });
}

void ModelRun::destroyedByOther(const QByteArray &text)
{
    // Another program wrote over or removed a file: what it held is gone by that program's act,
    // unless the window holds it still, where it must stay reachable.
    if (text.isEmpty())
        return;
    destroyedDuringAct_.insert(text);
    const auto listed = listedTexts();
    const auto editor = editorTexts();
    std::erase_if(obligations_, [&](Obligation &o) {
        if (o.text != text || listed.count(text))
            return false;
        if (editor.count(text)) {
            o.onDisk = false;
            return false;
        }
        return true;
    });
}

void ModelRun::dropEditorOnly()
{
    // The undo history went (another sheet opened, the process ended): what only it held goes.
    std::erase_if(obligations_, [](const Obligation &o) { return !o.onDisk; });
}

std::set<QString> ModelRun::listedIds() const
{
    std::set<QString> ids;
    if (!library_)
        return ids;
    for (const auto &page : library_->pages())
        ids.insert(page.id);
    return ids;
}

std::set<QByteArray> ModelRun::listedTexts() const
{
    std::set<QByteArray> texts;
    // What another program added is reached as soon as the library has looked (or launched).
    std::set<QString> ids = listedIds();
    if (pendingId_)
        ids.insert(*pendingId_);
    ids.insert(unlistedElsewhere_.begin(), unlistedElsewhere_.end());
    ids.insert(addedElsewhere_.begin(), addedElsewhere_.end());
    // A deleted sheet's file the sheets folder could not give up yet (it was away) waits there
    // for the discard; that it does not wait for ever, the check of unlisted files tells.
    ids.insert(deletedForGood_.begin(), deletedForGood_.end());
    for (const QString &id : ids) {
        if (isFile(sheetFile(id)))
            texts.insert(fileBytes(sheetFile(id)));
    }
    for (const QString &folder :
         {trash_, data_ + QStringLiteral("/deleted"), data_ + QStringLiteral("/unsaved")}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden);
        while (files.hasNext())
            texts.insert(fileBytes(files.next()));
    }
    // While another program holds the sheets folder away, its files come back with it; of what
    // writes left under temporary names, what no start saw (a start sees none while the folder
    // is away), until a start takes it in. (What the save under way displaced, the save itself
    // or the next start looks at, as it would in the sheets folder.)
    const QString pages = pagesAway_ ? away_ : data_ + QStringLiteral("/pages");
    if (pagesAway_) {
        QDirIterator files(away_, QDir::Files | QDir::Hidden);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
                texts.insert(fileBytes(path));
        }
    }
    for (const QString &name : unfinishedUnseen_) {
        const QString left = pages + QLatin1Char('/') + name;
        if (isFile(left))
            texts.insert(fileBytes(left));
    }
    return texts;
}

std::set<QByteArray> ModelRun::editorTexts() const
{
    std::set<QByteArray> texts{text_.toUtf8()};
    for (const QString &state : undo_)
        texts.insert(state.toUtf8());
    return texts;
}

void ModelRun::checkOutside()
{
    // The files outside stay as they were: nothing was written, moved or removed through a link.
    const QStringList outside = QDir(outside_).entryList(QDir::AllEntries | QDir::Hidden
                                                         | QDir::NoDotAndDotDot | QDir::System);
    if (outside != QStringList{QStringLiteral("secret.txt")}
        || fileBytes(outside_ + QStringLiteral("/secret.txt")) != outsideSecret) {
        fail(QStringLiteral("outside"),
             QStringLiteral("the folder outside the data folder changed: ") + outside.join(u' '));
        return;
    }
    // And nothing of them was read into the data folder or the Trash.
    for (const QString &folder : {data_, trash_}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (fileBytes(path).contains(outsideSecret.trimmed())) {
                fail(QStringLiteral("outside"),
                     QStringLiteral("%1 holds a file of the user's from outside the data folder")
                         .arg(path));
                return;
            }
        }
    }
}

void ModelRun::checkDiskVersions(const std::set<QString> &listed)
{
    // A sheet kept as another program's version of a sheet holds no text this application itself
    // replaced in that sheet (in this process, knowing it) that no other program wrote: a version
    // found on the disk is another writer's, or this application's from before it could know the
    // file. (The sheet it is a version of is the one its name is made from.)
    const auto &pages = library_->pages();
    for (const auto &page : pages) {
        static const QRegularExpression diskVersion(QStringLiteral("^(.*) Disk Version( \\d+)?$"));
        const auto match = diskVersion.match(page.name);
        if (!listed.count(page.id) || diskVersionsSeen_.count(page.id) || !match.hasMatch())
            continue;
        diskVersionsSeen_.insert(page.id);
        const QByteArray text = fileBytes(sheetFile(page.id));
        if (otherWritten_.count(text))
            continue;
        const bool replacedHere = std::any_of(pages.begin(), pages.end(), [&](const auto &of) {
            const auto replaced = replacedByApp_.find(of.id);
            return of.name == match.captured(1) && replaced != replacedByApp_.end()
                   && replaced->second.count(text);
        });
        if (replacedHere) {
            fail(QStringLiteral("version"),
                 QStringLiteral("\"%1\" holds a text this application replaced itself: \"%2\"")
                     .arg(page.name, QString::fromUtf8(text).left(80)));
            return;
        }
    }
}

void ModelRun::checkTextsInTheDataFolder()
{
    // A start that finds the sheets folder lists every text that had to go elsewhere meanwhile.
    if (pagesAway_ || !QFileInfo(data_ + QStringLiteral("/pages")).isDir())
        return;
    const QStringList left = QDir(data_ + QStringLiteral("/unsaved")).entryList(QDir::Files);
    if (!left.isEmpty())
        fail(QStringLiteral("unsaved"),
             QStringLiteral("texts the sheets folder could not take are still not sheets: ")
                 + left.join(u' '));
}

void ModelRun::check()
{
    checkOutside();
    if (failure_)
        return;
    const std::set<QString> listed = listedIds();
    // Every version a writer completed is reachable.
    const auto onDisk = listedTexts();
    const auto editor = editorTexts();
    for (const Obligation &o : obligations_) {
        if (onDisk.count(o.text) || (!o.onDisk && editor.count(o.text)))
            continue;
        fail(QStringLiteral("reachable"),
             QStringLiteral("a version %1 (%2) is nowhere: \"%3\"")
                 .arg(o.onDisk ? QStringLiteral("written") : QStringLiteral("held by the editor"),
                      o.origin.isEmpty() ? QStringLiteral("by another program") : o.origin,
                      QString::fromUtf8(o.text).left(80)));
        return;
    }
    // No deleted sheet returns.
    for (const QString &id : deletedForGood_) {
        if (listed.count(id)) {
            fail(QStringLiteral("returned"), QStringLiteral("deleted sheet %1 is listed").arg(id));
            return;
        }
    }
    checkDiskVersions(listed);
    if (failure_ || watchDue_)
        return;
    // Once the library has looked: every sheet file is listed (a link out of the data folder is
    // no sheet file).
    QDirIterator files(data_ + QStringLiteral("/pages"), {QStringLiteral("*.txt")},
                       QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (files.hasNext()) {
        const QString id = QFileInfo(files.next()).completeBaseName();
        if (!PageLibrary::Index::isUsableIdentifier(id) || listed.count(id)
            || unlistedElsewhere_.count(id) || id == pendingId_)
            continue;
        fail(QStringLiteral("unlisted"), QStringLiteral("sheet file %1 is not listed").arg(id));
        return;
    }
    // The other program's changes hold where the application changed nothing.
    for (const auto &page : library_->pages()) {
        if (const auto name = expectedNames_.find(page.id);
            name != expectedNames_.end() && name->second != page.name) {
            fail(QStringLiteral("theirs"),
                 QStringLiteral("sheet %1 is named \"%2\", not \"%3\" as another program named it")
                     .arg(page.id, page.name, name->second));
            return;
        }
        if (const auto group = expectedGroups_.find(page.id);
            group != expectedGroups_.end() && page.group != group->second) {
            fail(QStringLiteral("theirs"),
                 QStringLiteral("sheet %1 left the folder it was last filed in").arg(page.id));
            return;
        }
    }
    // An older list a sync tool brought back hides no sheet written after it was made.
    for (const QString &id : mustStay_) {
        if (!listed.count(id)) {
            fail(QStringLiteral("hidden"),
                 QStringLiteral("sheet %1, written after the list another program brought back "
                                "was made, is no longer listed")
                     .arg(id));
            return;
        }
    }
    mustStay_.clear();
    // The index on the disk lists what the library lists.
    if (library_->indexProblem())
        return;
    const auto index = PageLibrary::Index::decode(fileBytes(data_ + QStringLiteral("/pages.json")));
    std::set<QString> written;
    if (index) {
        for (const auto &page : index->pages)
            written.insert(page.id);
    }
    if (written != listed)
        fail(QStringLiteral("index"), QStringLiteral("pages.json lists %1 sheets, the library %2")
                                          .arg(written.size())
                                          .arg(listed.size()));
}

void ModelRun::traceStep(const Step &step) const
{
    QString list;
    for (const auto &page : library_->pages())
        list += QStringLiteral(" %1%2 \"%3\" [%4]")
                    .arg(page.id == openId_ ? QStringLiteral("*") : QString(), page.id.left(4),
                         page.name,
                         QString::fromUtf8(fileBytes(sheetFile(page.id)))
                             .replace(QLatin1Char('\n'), QLatin1Char('|')));
    qWarning().noquote() << stepIndex_ << QString::fromUtf8(format({step})).trimmed() << "->"
                         << list << "| editor:"
                         << QString(text_).replace(QLatin1Char('\n'), QLatin1Char('|')) << "undo"
                         << undo_.size();
}

void ModelRun::traceFolder(const QString &when) const
{
    // Every file of the data folder, with the start of what it holds.
    qWarning().noquote() << "  data folder" << when << ":";
    // (And the sheets folder where another program moved it, its files shown as "away/".)
    QStringList paths;
    for (const QString &folder : {data_, away_}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            paths << files.next();
    }
    for (const QString &path : std::as_const(paths)) {
        QString shown = QString::fromUtf8(fileBytes(path));
        if (path.endsWith(QLatin1String(".json")) || path.contains(QLatin1String(".json."))) {
            const auto index = PageLibrary::Index::decode(fileBytes(path));
            shown.clear();
            if (index) {
                for (const auto &page : index->pages)
                    shown += page.id.left(4) + QLatin1Char(' ') + page.name + QStringLiteral("; ");
                for (const QString &id : index->pendingDelete.value_or(std::vector<QString>{}))
                    shown += QStringLiteral("pending ") + id.left(4);
            }
        }
        const QString name = path.startsWith(away_ + QLatin1Char('/'))
                                 ? QStringLiteral("away/") + path.mid(away_.size() + 1)
                                 : QString(path).remove(data_ + QLatin1Char('/'));
        qWarning().noquote() << "   " << name << ":"
                             << shown.replace(QLatin1Char('\n'), QLatin1Char('|')).left(200);
    }
}

} // namespace devev::testing::model
