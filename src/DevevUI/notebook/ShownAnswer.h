#pragma once

#include <QString>

namespace devev {

// One line's answer as the answers column shows it: the sheet's results hand their map of these to
// the editor's overlay as it is.
struct ShownAnswer
{
    QString text; // for an error the full message
    bool isError = false;

    bool operator==(const ShownAnswer &) const = default;
};

} // namespace devev
