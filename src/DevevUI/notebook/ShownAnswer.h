#pragma once

#include <QString>

namespace devev {

// One line's answer as the answers column shows it: the sheet's results hand these to the editor's
// overlay as they are, so a keystroke's refresh copies no answer twice.
struct ShownAnswer
{
    QString text; // for an error the full message
    bool isError = false;

    bool operator==(const ShownAnswer &) const = default;
};

} // namespace devev
