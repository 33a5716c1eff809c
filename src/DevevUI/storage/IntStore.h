#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace devev {

// The store under the integer settings: the user defaults in normal use, memory for an isolated
// data folder, the screenshot generator and the updater's self-test.
class IntStore
{
public:
    virtual ~IntStore() = default;

    // The stored integer, or nothing when the key holds no value.
    virtual std::optional<std::int64_t> intForKey(std::string_view key) const = 0;

    // Stores the integer under the key, replacing any value. Never fails.
    virtual void set(std::int64_t value, std::string_view key) = 0;
};

} // namespace devev
