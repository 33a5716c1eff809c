#include "snapshot/SnapshotDrawer.h"

namespace devev::Snapshot {

// The sheets drawer is not part of this build yet.
bool canShowDrawer()
{
    return false;
}

std::unique_ptr<QObject> installSampleDrawer(NotebookController &, QWidget &, const QString &)
{
    return nullptr;
}

} // namespace devev::Snapshot
