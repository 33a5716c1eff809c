/*
 * Remembers each named variable's state just before changing it, and the destructor replays those
 * states; names are kept as bare pointers, so they must outlive the object.
 */
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

namespace devev::testing {

// Environment variables set, or removed where the value is nothing, while it lives; then put back
// as they were.
class EnvironmentOverride
{
public:
    using Value = std::optional<QByteArray>;

    EnvironmentOverride(std::initializer_list<std::pair<const char *, Value>> values)
    {
        for (const auto &[name, value] : values) {
            // An unset variable and an empty one both read as empty bytes, so being set is asked
            // separately.
            saved_.push_back(
                {name, qEnvironmentVariableIsSet(name) ? Value(qgetenv(name)) : std::nullopt});
            set(name, value);
        }
    }
    ~EnvironmentOverride()
    {
        // Backwards, so a name listed twice ends at its first state: with A unset, A=1 then A=2
        // saves nothing and 1; undoing sets 1, then removes A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            set(it->first, it->second);
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    static void set(const char *name, const Value &value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::vector<std::pair<const char *, Value>> saved_;
};

} // namespace devev::testing
