/*
 * Builds the two updater texts that depend on input: one sets a version into a fixed sentence, the
 * other looks a code up in a small table and falls back to a general sentence.
 */
#include "update/UpdateMessages.h"

namespace devev::UpdateMessages {

std::string needsMacOS(std::string_view version)
{
    return "Needs macOS " + std::string(version) + " or later.";
}

std::string helperReason(std::string_view code)
{
    struct Row
    {
        std::string_view code;
        const char *text;
    };
    static constexpr Row rows[] = {
        {"quit_timeout", "DEVEV took too long to quit, so nothing was changed."},
        {"move_old_failed",
         "DEVEV couldn't make room for the new version, so nothing was changed."},
        {"move_new_failed", "The new version couldn't be moved into place, so your current version "
                            "was put back."},
        {"restore_failed", "The new version couldn't be moved into place."},
    };
    for (const Row &row : rows)
        if (row.code == code)
            return row.text;
    // An empty code, or one that differs from a row only in letter case, ends here too.
    return "Something stopped the update, so nothing was changed.";
}

} // namespace devev::UpdateMessages
