#pragma once

#include <optional>

#include <QStringView>

namespace devev {

// A widget that answers some of the commands that go to whichever widget has the focus (the
// standard editing commands) implements this; the command goes to the focus widget first, then
// up through its parents.
class CommandResponder
{
public:
    virtual ~CommandResponder() = default;

    // Whether the command is available here: nothing when this responder leaves the command to
    // the next one.
    virtual std::optional<bool> validateCommand(QStringView id) const = 0;
    // Performs the command; answers whether this responder took it.
    virtual bool performCommand(QStringView id) = 0;
};

} // namespace devev
