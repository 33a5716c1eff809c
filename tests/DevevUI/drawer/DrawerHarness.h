#pragma once

#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "testsupport/ui/WidgetTesting.h"

#include <memory>
#include <optional>
#include <ostream>

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace devev {
class Preferences;
namespace platform {
class QtMainQueue;
}
} // namespace devev

namespace devev::testing {

// A notebook with its drawer installed, over a fresh data folder, in a window of the given size on
// the offscreen platform. Beeps are counted and files whose deletion became final are recorded
// instead of going to the Trash.
class DrawerHarness
{
public:
    explicit DrawerHarness(QSize windowSize = {749, 516});
    ~DrawerHarness();

    NotebookController &notebook() { return *notebook_; }
    PageLibrary &library() { return *library_; }
    PagesController &drawer() { return *drawer_; }
    Preferences &prefs() { return *prefs_; }
    QWidget &window() { return *window_; }
    const QString &dataDirectory() const { return dataDirectory_; }

    int beeps = 0;
    QStringList discarded;

    // Shows the window and loads the open sheet, as the launch does.
    void launch();

    // The first sheet of a fresh library, renamed.
    QString firstSheet(const QString &name);
    // A sheet added at the end of the folder (or of the loose sheets), with its file's text.
    QString addSheet(const QString &name, const std::optional<QString> &folder = std::nullopt,
                     const QString &text = {});
    QString addFolder(const QString &name);
    // The drawer rebuilt after changes made through the library.
    void reload() { drawer_->reload(true); }

    // The rows as short texts: a sheet's name, "folder:<name>", "§<section>", "§Pinned".
    QStringList rowTexts() const;
    QStringList pageNames() const;
    int rowOf(const QString &text) const;
    QString idOf(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString dataDirectory_;
    std::shared_ptr<platform::QtMainQueue> queue_;
    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<PageLibrary> library_;
    std::unique_ptr<NotebookController> notebook_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<PagesController> drawer_;
};

} // namespace devev::testing
