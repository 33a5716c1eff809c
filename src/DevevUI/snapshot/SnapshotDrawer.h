#pragma once

#include <QString>
#include <QWidget>

namespace devev::Snapshot {

struct Scene;

// The drawer with four sample sheets, in a library in `libraryFolder`, installed in the scene's
// notebook; the scene keeps the library and the drawer as long as its window.
void installSampleDrawer(Scene &scene, const QString &libraryFolder);

} // namespace devev::Snapshot
