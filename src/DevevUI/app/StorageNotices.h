#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace devev {

class NotebookController;
class PageLibrary;
namespace platform {
class UserDefaults;
} // namespace platform

// What the storage has to tell the user, said once each in the notebook's status line: sheets
// found again without their index, another program's version of a sheet kept as a sheet of its
// own, a sheet's text written as a new sheet because its own file could not be written (the
// notebook then goes on in the new sheet), a deleted sheet's file the Trash refused, settings that
// could not be read (and started again from their defaults), the first write of the settings that
// failed, and a data folder whose own lock file could not be taken. Main thread only.
class StorageNotices : public QObject
{
    Q_OBJECT

public:
    static QString changedVersionKept(const QString &sheet, const QString &kept);
    static QString unwritableTextKept(const QString &sheet, const QString &copy);
    // A deleted sheet's file that the Trash refused; the name is nothing for a deletion made final
    // at the start.
    static QString deletedFileKept(const std::optional<QString> &sheet, const QString &folder);
    static const QString &settingsReset();
    static const QString &settingsUnreadable();
    static QString settingsNotSaved(const QString &reason);
    static const QString &folderUnclaimed();
    static const QString &folderUnclaimedInstruction();
    static const QString &folderUnclaimedExplanation();

    // Listens to the settings from now on (they may be written before the window exists); none for
    // settings kept in memory.
    explicit StorageNotices(std::shared_ptr<platform::UserDefaults> settings,
                            QObject *parent = nullptr);
    ~StorageNotices() override;

    // Listens to the library and speaks through the notebook from now on; says what the start
    // found. The drawer is reloaded through the callback when the library gains a sheet.
    void attach(PageLibrary &library, NotebookController &notebook,
                std::function<void()> reloadDrawer);
    // Says, beside the save status for the rest of the run, that a second launch could write the
    // data folder beside this one. After attach().
    void sayFolderUnclaimed();

private:
    // The names in the text (of sheets, of a folder) may lose their middle where room is short.
    void say(const QString &text, const QStringList &names = {});
    void settingsWriteFailed(const QString &reason);

    std::shared_ptr<platform::UserDefaults> settings_;
    QPointer<NotebookController> notebook_;
    // Said once the notebook is there: the text and its names.
    std::optional<std::pair<QString, QStringList>> waiting_;
    bool settingsProblemSaid_ = false;
};

} // namespace devev
