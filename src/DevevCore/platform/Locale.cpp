#include "platform/Locale.h"

namespace devev::platform {

Locale::Locale(const std::string &identifier)
    : identifier_(identifier), locale_(icu::Locale::createCanonical(identifier.c_str()))
{}

} // namespace devev::platform
