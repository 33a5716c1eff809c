#pragma once

#include <string>
#include <utility>

namespace devev {

// The failure of one of the updater's file tasks: making or unpacking an image, sealing or
// checking a bundle, moving an item to the Trash. The message is all there is to say: one line
// for the log or the packing tool.
struct FileTaskError
{
    explicit FileTaskError(std::string message)
        : message(std::move(message))
    { }

    std::string message;

    bool operator==(const FileTaskError &) const = default;
};

} // namespace devev
