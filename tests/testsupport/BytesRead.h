#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace devev::testing {

// How many bytes this process has read so far through read() and its kin, as the kernel counts
// them ("rchar" of /proc/self/io), or nothing where the kernel does not say. The difference across
// a step tells how much of a file the step read, whatever it kept of it.
inline std::optional<std::uint64_t> bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return std::nullopt;
}

} // namespace devev::testing
