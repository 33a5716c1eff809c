#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QWidget>

namespace devev {
class NotebookController;
}

namespace devev::Snapshot {

// Whether this build has the sheets drawer to show with `pages`.
bool canShowDrawer();

// The drawer with four sample sheets in a library in `libraryFolder`, installed in the notebook;
// the returned controller keeps it working and lives as long as the window.
std::unique_ptr<QObject> installSampleDrawer(NotebookController &notebook, QWidget &window,
                                             const QString &libraryFolder);

} // namespace devev::Snapshot
