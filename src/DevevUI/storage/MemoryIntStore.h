#pragma once

#include "storage/IntStore.h"

#include <map>
#include <string>

namespace devev {

// Settings that end with the process: every key reads as missing until it is written.
class MemoryIntStore final : public IntStore
{
public:
    std::optional<std::int64_t> intForKey(std::string_view key) const override;
    void set(std::int64_t value, std::string_view key) override;

private:
    std::map<std::string, std::int64_t, std::less<>> values_;
};

} // namespace devev
