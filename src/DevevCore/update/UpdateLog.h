#pragma once

#include <functional>
#include <string>

namespace devev {

// The updater's one log channel. Each step that logs gets it as an argument, so tests can read
// what was logged; the application passes `systemUpdateLog()`.
struct UpdateLog
{
    enum class Level { info, error };
    std::function<void(Level, const std::string &)> write;

    void info(const std::string &text) const
    {
        if (write)
            write(Level::info, text);
    }
    void error(const std::string &text) const
    {
        if (write)
            write(Level::error, text);
    }
};

// Writes to syslog, each line marked with the subsystem "local.roravazivav.devev" and the category
// "updates", the values unredacted.
UpdateLog systemUpdateLog();

} // namespace devev
