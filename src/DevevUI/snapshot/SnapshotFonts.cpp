#include "snapshot/Snapshot.h"
#include "theme/Theme.h"

#include <QFont>
#include <QFontDatabase>

namespace devev::Snapshot {

namespace {

// The families the pictures are drawn in wherever they are installed: the interface's letters
// would otherwise be whatever the machine's font configuration makes of the desktop's alias.
constexpr char interfaceFamily[] = "DejaVu Sans";

} // namespace

QString pinFonts()
{
    const QString pinned = QString::fromLatin1(interfaceFamily);
    if (!QFontDatabase::hasFamily(pinned))
        return QString();
    const QString alias = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (alias.isEmpty() || alias == pinned)
        return pinned;
    // The alias is no family of its own, so a font asking for it is set in its first substitute.
    QFont::insertSubstitution(alias, pinned);
    return pinned;
}

} // namespace devev::Snapshot
