#pragma once

#include <string>

#include <unicode/locid.h>

namespace devev::platform {

// A locale by its identifier ("en_US", "de", "he_IL").
class Locale
{
public:
    explicit Locale(const std::string &identifier);

    const std::string &identifier() const { return identifier_; }
    const icu::Locale &icuLocale() const { return locale_; }

    bool operator==(const Locale &other) const { return identifier_ == other.identifier_; }

private:
    std::string identifier_;
    icu::Locale locale_;
};

} // namespace devev::platform
