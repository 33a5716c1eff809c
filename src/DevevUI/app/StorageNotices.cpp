/*
 * Turns what the settings store and the page library report into short sentences and passes them
 * to the notebook's status line. The constructor looks at how the settings were read and hooks
 * their write failures; attach() later supplies the notebook, hooks the library and speaks what
 * was found at the start. Texts meant for a brief flash go through say(), which holds one back
 * until attach() has run. The static functions only build the wording, so a notice and its list of
 * names can be made from the same strings.
 */
#include "app/StorageNotices.h"

#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "platform/UserDefaults.h"
#include "storage/PageLibrary.h"
#include "storage/ShownName.h"

#include <QDir>
#include <QTimer>

namespace devev {

// The names in the notices are quoted and isolated (chrome/ShownName): found in the notice as
// themselves, not in the words around them, they keep their quotes when they lose their middle,
// and none can turn the sentence around them.

QString StorageNotices::changedVersionKept(const QString &sheet, const QString &kept)
{
    // Both names go into one arg() call, which fills the markers in a single pass: a sheet named
    // "%2" stays as it is, where chained calls would replace it.
    return QStringLiteral("Another program's %1 is kept as %2")
        .arg(quotedName(sheet), quotedName(kept));
}

QString StorageNotices::unwritableTextKept(const QString &sheet, const QString &copy)
{
    return QStringLiteral("Couldn't write %1; its text is in %2")
        .arg(quotedName(sheet), quotedName(copy));
}

QString StorageNotices::deletedFileKept(const std::optional<QString> &sheet, const QString &folder)
{
    const QString what = sheet ? quotedName(*sheet) : QStringLiteral("a deleted sheet");
    return QStringLiteral("Couldn't put %1 in the Trash, so its file stays in %2")
        .arg(what, shownPath(QDir::toNativeSeparators(folder)));
}

const QString &StorageNotices::settingsReset()
{
    static const QString text = QStringLiteral("Couldn't read the settings, so they were reset");
    return text;
}

const QString &StorageNotices::settingsUnreadable()
{
    static const QString text
        = QStringLiteral("Couldn't read the settings, so changes to them won't be saved");
    return text;
}

QString StorageNotices::settingsNotSaved(const QString &reason)
{
    // Appended, not passed through arg(), so a percent sign in the reason needs no care.
    return QStringLiteral("Settings not saved: ") + reason;
}

const QString &StorageNotices::folderUnclaimed()
{
    static const QString text = QStringLiteral("Couldn't lock the data folder.");
    return text;
}

const QString &StorageNotices::folderUnclaimedInstruction()
{
    static const QString text = QStringLiteral("Run only one DEVEV on it.");
    return text;
}

const QString &StorageNotices::folderUnclaimedExplanation()
{
    static const QString text = QStringLiteral(
        "The data folder's lock file (.devev.lock) can't be used: it may be another account's, "
        "a link or a folder. A second DEVEV started on this data folder, from another account "
        "for one, could run beside this one, and each could overwrite the other's sheets.");
    return text;
}

StorageNotices::StorageNotices(std::shared_ptr<platform::UserDefaults> settings, QObject *parent)
    : QObject(parent)
    , settings_(std::move(settings))
{
    // Settings kept in memory have no file to report on and no write that could fail.
    if (!settings_)
        return;
    using State = platform::UserDefaults::FileState;
    switch (settings_->stateAtStart()) {
    case State::undecodable:
        // Started again from the defaults, and the file made readable, so that this is said once.
        settings_->replaceUndecodableFile();
        // Set before any write can be reported, so a later failed write adds no second notice
        // about the same trouble.
        settingsProblemSaid_ = true;
        // Decided after the replacement: if the domain can then be found, the settings count as
        // reset; if not, the user hears that changes won't be saved.
        say(platform::UserDefaults::persistentDomain(settings_->domain()) ? settingsReset()
                                                                          : settingsUnreadable());
        break;
    case State::unreadable:
        settingsProblemSaid_ = true;
        say(settingsUnreadable());
        break;
    case State::missing:
    case State::read:
        break;
    }
    // Hooked only after the switch, so a failure during the replacement above doesn't arrive here
    // as well.
    settings_->onWriteFailure = [this](const QString &reason) { settingsWriteFailed(reason); };
}

// The settings are shared and may outlive this object, so the callback that points to it is taken
// back.
StorageNotices::~StorageNotices()
{
    if (settings_)
        settings_->onWriteFailure = nullptr;
}

// The library's callbacks hold this object, and one also the notebook, by plain pointer or
// reference: both must live as long as the library can call them.
void StorageNotices::attach(PageLibrary &library, NotebookController &notebook,
                            std::function<void()> reloadDrawer)
{
    notebook_ = &notebook;
    library.onChangedVersionKept
        = [this, reloadDrawer](const PageLibrary::Page &sheet, const PageLibrary::Page &kept) {
              if (reloadDrawer)
                  reloadDrawer();
              // After the write that found the change: its "Saved" would take the place of the
              // notice.
              const QString text = changedVersionKept(sheet.name, kept.name);
              // Quoted by the same function as in the text, so that each name can be found there
              // letter for letter.
              const QStringList names{quotedName(sheet.name), quotedName(kept.name)};
              // A delay of zero runs the notice from the event loop, once the current call chain
              // has returned; with this object as context it is dropped if the object is destroyed
              // first. Text and names are captured by value for that reason.
              QTimer::singleShot(0, this, [this, text, names] { say(text, names); });
          };
    library.onUnwritableTextKept
        = [this, &library, &notebook, reloadDrawer](const PageLibrary::Page &sheet,
                                                    const PageLibrary::Page &copy) {
              const QString text = unwritableTextKept(sheet.name, copy.name);
              const QStringList names{quotedName(sheet.name), quotedName(copy.name)};
              // Taken now, to recognise later whether the notebook still shows the sheet that
              // couldn't be written. If the user has moved to another sheet by then, the selection
              // is left alone.
              const QString sheetFile = library.store(sheet.id)->path();
              // After the write that moved the text: the notebook may be switching sheets just now.
              QTimer::singleShot(
                  0, this, [this, &library, &notebook, reloadDrawer, sheetFile, copy, text, names] {
                      // Typing goes on in the new sheet, which holds everything
                      // typed so far.
                      if (notebook.notes().path() == sheetFile) {
                          // The selection is read back before the notebook follows, so the two
                          // can't end up on different sheets when the library doesn't take the new
                          // one.
                          library.select(copy.id);
                          if (library.selectedID() == copy.id)
                              notebook.switchTo(library.store(copy.id));
                      }
                      if (reloadDrawer)
                          reloadDrawer();
                      say(text, names);
                  });
          };
    library.onDeletedFileKept = [this](const QString &sheet, const QString &folder) {
        say(deletedFileKept(sheet, folder),
            {quotedName(sheet), shownPath(QDir::toNativeSeparators(folder))});
    };
    if (const auto notice = library.recoveryNotice())
        say(*notice);
    if (const auto &folder = library.deletedFileKeptAtStart())
        say(deletedFileKept(std::nullopt, *folder), {shownPath(QDir::toNativeSeparators(*folder))});
    // Emptied as it is read, so a second attach() wouldn't repeat it. The notebook is set by now,
    // so say() passes it on instead of storing it again.
    if (auto waiting = std::exchange(waiting_, std::nullopt))
        say(waiting->first, waiting->second);
}

void StorageNotices::sayFolderUnclaimed()
{
    // Unlike say(), this keeps nothing for later: without a notebook the call has no effect.
    if (notebook_)
        notebook_->statusLine().showStandingWarning(folderUnclaimed(), folderUnclaimedInstruction(),
                                                    folderUnclaimedExplanation());
}

void StorageNotices::say(const QString &text, const QStringList &names)
{
    // There is room for one waiting notice, and a second would replace it. The constructor says at
    // most one, and settingsProblemSaid_ keeps a failed write from pushing it out.
    if (!notebook_) {
        waiting_ = {text, names};
        return;
    }
    notebook_->statusLine().flashStorageNotice(text, names);
}

void StorageNotices::settingsWriteFailed(const QString &reason)
{
    // The flag is shared with the problems found at the start, so one run tells of the settings at
    // most once, however many writes fail.
    if (settingsProblemSaid_)
        return;
    settingsProblemSaid_ = true;
    say(settingsNotSaved(reason));
}

} // namespace devev
