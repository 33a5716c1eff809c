/*
 * Fills a folder with preview images by running the notebook, settings, about and help interfaces
 * through the snapshot renderers one after another. The notebook pictures come from a table of
 * changes to the default options; the others are built from their own controllers or views. The
 * first failure ends the run and is returned, leaving the files already written in place.
 */
#include "about/AboutAnimation.h"
#include "about/AboutWindowController.h"
#include "help/HelpContent.h"
#include "help/HelpWindowController.h"
#include "settings/SettingsWindowController.h"
#include "snapshot/Snapshot.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <functional>
#include <vector>

#include <QDir>
#include <QFileInfo>

namespace devev::Snapshot {

namespace {

// One notebook screenshot of the set: the default options with a few changed.
struct NotebookPicture
{
    const char *file;
    // Runs on freshly default-constructed options, so a field it leaves alone keeps its default,
    // such as 900 × 640 points.
    std::function<void(Options &)> change;
};

std::vector<NotebookPicture> notebookPictures()
{
    return {
        {"1-main-18pt.png", [](Options &) {}},
        {"2-min-font-11pt.png",
         [](Options &o) {
             o.fontSize = 11;
             o.hoverLine.reset();
         }},
        {"3-max-font-30pt.png",
         [](Options &o) {
             o.fontSize = 30;
             o.hoverLine.reset();
         }},
        {"4-empty-hint.png",
         [](Options &o) {
             o.text.clear();
             o.hoverLine.reset();
         }},
        {"5-reduce-transparency.png",
         [](Options &o) {
             // Makes render skip the blurred backdrop inside the window; the one around it is
             // still painted.
             o.reduceTransparency = true;
             o.hoverLine.reset();
         }},
        {"6-minimum-window.png",
         [](Options &o) {
             o.size = QSizeF(520, 360);
             o.hoverLine.reset();
         }},
    };
}

// Each call makes a new store, so the settings and help windows share no values.
std::shared_ptr<Preferences> freshPreferences()
{
    return std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
}

QString cannotCreate(const QString &folder)
{
    const QFileInfo info(folder);
    const QString reason = info.exists() ? QStringLiteral("a file of that name is in the way")
                                         : QStringLiteral("its parent is not a folder");
    return QStringLiteral("could not create the folder %1: %2").arg(folder, reason);
}

} // namespace

Outcome renderPreviewSet(const QString &outputFolder, const QString &scratchFolder)
{
    // An existing folder counts as success, and missing parents are created too.
    if (!QDir().mkpath(outputFolder))
        return fail(cannotCreate(outputFolder));
    const QDir output(outputFolder);
    const auto path
        = [&output](const char *name) { return output.filePath(QString::fromLatin1(name)); };

    for (const NotebookPicture &picture : notebookPictures()) {
        // Declared inside the loop so that changes don't carry over: the emptied text of picture 4
        // would otherwise blank picture 5.
        Options options;
        picture.change(options);
        if (auto done = render(options, path(picture.file), scratchFolder); !done)
            return done;
    }

    {
        SettingsWindowController settings(freshPreferences());
        if (auto done = renderWindow(*settings.window(), path("7-settings.png")); !done)
            return done;
    }
    {
        AboutWindowController about(std::nullopt, AboutWindowController::defaultClickGIF());
        if (auto done = renderWindow(*about.window(), path("9-about.png")); !done)
            return done;
    }
    // The animation's bytes are written as they come, also none: its encoder gives none when it
    // cannot start.
    if (auto done = writeFile(path("about-animation.gif"), AboutAnimation::makeGIF(240, 48, 0.04));
        !done)
        return done;
    {
        std::unique_ptr<QWidget> content(HelpContent::makeView());
        content->ensurePolished();
        // renderView takes the bitmap's size from the widget, so the size must be set first, and
        // after polishing, which can change the hint.
        content->resize(content->sizeHint());
        if (auto done = renderView(*content, Theme::rgb(0x2A2B2F, 1), path("8-help-popover.png"));
            !done)
            return done;
    }
    HelpWindowController help(freshPreferences());
    for (const HelpContent::Section section : HelpContent::allSections) {
        // One window serves all sections, so the selection must precede the drawing.
        help.select(section);
        // File numbers start at 1: a section of value 0 goes to "8-help-window-1.png".
        const QString name
            = QStringLiteral("8-help-window-%1.png").arg(static_cast<int>(section) + 1);
        if (auto done = renderWindow(*help.window(), output.filePath(name)); !done)
            return done;
    }
    return std::monostate{};
}

} // namespace devev::Snapshot
