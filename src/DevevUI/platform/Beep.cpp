/*
 * Leaves the choice of sound to Qt and the desktop.
 */
#include "platform/Beep.h"

#include <QApplication>

namespace devev::platform {

void systemBeep()
{
    QApplication::beep();
}

} // namespace devev::platform
