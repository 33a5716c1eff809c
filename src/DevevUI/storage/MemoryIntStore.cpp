/*
 * Keeps integers by key in an in-process map.
 */
#include "storage/MemoryIntStore.h"

namespace devev {

std::optional<std::int64_t> MemoryIntStore::intForKey(std::string_view key) const
{
    // The transparent std::less<> spares building a string.
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void MemoryIntStore::set(std::int64_t value, std::string_view key)
{
    // Plain insert would keep an existing key's old value.
    values_.insert_or_assign(std::string(key), value);
}

} // namespace devev
