#include "platform/SessionBusWarmup.h"

#include <QDBusConnection>

namespace devev::platform {

void connectSessionBus()
{
    // Only the connection is wanted; whether it succeeded is the bridge's to learn.
    static_cast<void>(QDBusConnection::sessionBus().isConnected());
}

} // namespace devev::platform
