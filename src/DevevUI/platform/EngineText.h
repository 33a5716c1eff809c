#pragma once

#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

namespace devev::platform {

// The engine reads UTF-16 views and writes UTF-8 strings; the window holds QStrings. Both
// crossings are here, once.

// A view of the QString's own UTF-16 units, valid while the QString is unchanged.
inline std::u16string_view utf16View(QStringView text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()),
            static_cast<std::size_t>(text.size())};
}

inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace devev::platform
