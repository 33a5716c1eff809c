#pragma once

#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "testsupport/ui/NotebookHarness.h"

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

namespace devev::testing {

// A notebook with its drawer installed, over a fresh data folder, in a window of the given size on
// the offscreen platform. Beeps are counted and files whose deletion became final are recorded
// instead of going to the Trash.
class DrawerHarness
{
public:
    explicit DrawerHarness(QSize windowSize = {749, 516});
    ~DrawerHarness();

    NotebookController &notebook() { return base_.notebook(); }
    PageLibrary &library() { return base_.library(); }
    const PageLibrary &library() const { return base_.library(); }
    PagesController &drawer() { return *drawer_; }
    Preferences &prefs() { return base_.prefs(); }
    QWidget &window() { return base_.window(); }
    const QString &dataDirectory() const { return base_.dataDirectory(); }

    int beeps = 0;
    QStringList discarded;

    // Shows the window and loads the open sheet, as the launch does.
    void launch() { base_.launch(); }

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
    NotebookHarness base_;
    std::unique_ptr<PagesController> drawer_;
};

} // namespace devev::testing
