#pragma once

#include <chrono>

// How long the notebook's brief feedback stays: the pill behind a clicked answer, and the status
// line's borrowed messages before the save status comes back.
namespace devev::feedback {

using std::chrono::milliseconds;

inline constexpr milliseconds insertedPill{250};
inline constexpr milliseconds copiedPill{700};
// "Copied 20", "Copied All Results", "Added 60".
inline constexpr milliseconds copyConfirmation{1500};
// Any other message the status line shows for a moment.
inline constexpr milliseconds statusFlash{3000};
// What the storage tells unasked, a sheet kept or written under another name: time to notice a
// message nobody waited for, then to read its dozen words and the names in it at a slow pace.
inline constexpr milliseconds storageNotice{10000};

} // namespace devev::feedback
