#pragma once

#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

// The display an Xvfb started with "-displayfd <fd>" chose, read from the other end of that pipe
// (which this closes): ":<number>", or nothing when the server said nothing in time.
inline std::optional<std::string> displayFromXvfb(int readEnd, int timeoutMilliseconds)
{
    std::string number;
    char c;
    pollfd waiting{readEnd, POLLIN, 0};
    while (poll(&waiting, 1, timeoutMilliseconds) > 0 && read(readEnd, &c, 1) == 1 && c != '\n')
        number += c;
    close(readEnd);
    if (number.empty())
        return std::nullopt;
    return ":" + number;
}
