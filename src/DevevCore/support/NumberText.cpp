#include "support/NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace devev::numbertext {

namespace {

// An explicit "C" locale object, so that the conversion never follows the process locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<double> parseCDouble(std::string_view text)
{
    if (text.empty() || isCSpace(text.front()))
        return std::nullopt;
    const std::string terminated(text);
    if (terminated.size() != std::char_traits<char>::length(terminated.c_str()))
        return std::nullopt; // an embedded NUL would end the conversion early
    char *end = nullptr;
    const double value = strtod_l(terminated.c_str(), &end, cLocale());
    if (end != terminated.c_str() + terminated.size())
        return std::nullopt;
    return value;
}

std::string shortest(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
}

} // namespace devev::numbertext
