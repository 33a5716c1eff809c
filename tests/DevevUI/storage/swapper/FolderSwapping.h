#pragma once

#include <atomic>

// What the storage tests and the program that swaps a folder for them (folder_swapper) share: a
// memory file both map, through which the tests tell it when to swap and learn how it goes.
namespace devev::testing {

struct FolderSwapping
{
    enum Command : int { hold, swap, stop };
    std::atomic<int> command{hold};
    // The program holds: the entry is at its name, and nothing is swapped.
    std::atomic<bool> holding{false};
    std::atomic<long> swaps{0};
    std::atomic<long> refused{0};
    std::atomic<int> lastRefusal{0};
    // Why the program could not start.
    std::atomic<int> startError{0};
};

// The descriptors the program is started with: the folder it swaps in, and the memory file.
constexpr int folderSwappingFolder = 3;
constexpr int folderSwappingMemory = 4;

} // namespace devev::testing
