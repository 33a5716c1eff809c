/*
 * Keeps a missing key apart from a stored 0 by testing that the key holds an object before taking
 * its integer reading.
 */
#include "storage/UserDefaultsIntStore.h"

namespace devev {

UserDefaultsIntStore::UserDefaultsIntStore(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults))
{ }

std::optional<std::int64_t> UserDefaultsIntStore::intForKey(std::string_view key) const
{
    if (!defaults_->object(key))
        return std::nullopt;
    return defaults_->integer(key);
}

void UserDefaultsIntStore::set(std::int64_t value, std::string_view key)
{
    defaults_->set(value, key);
}

} // namespace devev
