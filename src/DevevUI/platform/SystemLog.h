#pragma once

#include <QString>

namespace devev::platform {

// Writes one line, as it is, to the system log (syslog, facility "user").
void writeSystemLog(const QString &line);

} // namespace devev::platform
