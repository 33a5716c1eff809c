/*
 * Sends a line to syslog as UTF-8 through "%s", keeping percent signs literal.
 */
#include "platform/SystemLog.h"

#include <syslog.h>

namespace devev::platform {

void writeSystemLog(const QString &line)
{
    const QByteArray text = line.toUtf8();
    syslog(LOG_USER | LOG_NOTICE, "%s", text.constData());
}

} // namespace devev::platform
