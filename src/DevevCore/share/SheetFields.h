#pragma once

#include <optional>
#include <string>
#include <string_view>

// The rules a shared sheet's name and colour follow on their way into and out of a link.
namespace devev::sheetfields {

// The text without Unicode white space and line breaks at either end.
std::string_view trimmedOfWhiteSpace(std::string_view utf8);

// Whether the colour is exactly six hexadecimal digits: 0-9, A-F, a-f or their full-width forms.
bool isHexColor(std::string_view utf8);

// A hex colour with its small letters in capitals; full-width digits stay full-width.
std::string upperCasedHexColor(std::string_view utf8);

// A hex colour in ASCII capitals, full-width digits mapped to their ASCII forms, so that every
// reader of a colour label (which reads ASCII hex only) can read it.
std::string asciiHexColor(std::string_view utf8);

} // namespace devev::sheetfields
