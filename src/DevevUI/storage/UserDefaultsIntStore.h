#pragma once

#include "platform/UserDefaults.h"
#include "storage/IntStore.h"

#include <memory>

namespace devev {

// The integer settings in a user-defaults domain (the application's own, in normal use). A key that
// holds anything counts as present and reads by the defaults' integer reading, so a stored value
// that is no number reads as 0.
class UserDefaultsIntStore final : public IntStore
{
public:
    explicit UserDefaultsIntStore(std::shared_ptr<platform::UserDefaults> defaults);

    std::optional<std::int64_t> intForKey(std::string_view key) const override;
    void set(std::int64_t value, std::string_view key) override;

    platform::UserDefaults &defaults() const { return *defaults_; }

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

} // namespace devev
