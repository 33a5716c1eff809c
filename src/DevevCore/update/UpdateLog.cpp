/*
 * Supplies the log channel that writes to syslog.
 */
#include "update/UpdateLog.h"

#include <syslog.h>

namespace devev {

UpdateLog systemUpdateLog()
{
    return {[](UpdateLog::Level level, const std::string &text) {
        // The text is an argument to "%s", so a percent sign in it is printed and not read as a
        // format.
        syslog(LOG_USER | (level == UpdateLog::Level::error ? LOG_ERR : LOG_INFO),
               "[local.roravazivav.devev:updates] %s", text.c_str());
    }};
}

} // namespace devev
