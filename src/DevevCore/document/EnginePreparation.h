#pragma once

namespace devev {

namespace platform {
class Calendar;
} // namespace platform

// Builds, once, what the engine otherwise builds on the first line that needs it: the unit
// table, the parser's word tables, the table of place names, and ICU's calendar and formatter
// data. The application calls it at launch on a thread of its own, so the user's first
// keystrokes find them ready; a line evaluated while it runs waits only for the table it needs.
// Safe to call from any thread, and more than once.
void prepareEngine();

// Loads ICU's date symbols and number formats for the calendar's locale, which ICU keeps once
// loaded, by making one formatter of each pattern the answers use, in the calendar's zone: the
// first dates shown then wait only for their own formatters. Safe to call from any thread.
void prepareDateFormats(const platform::Calendar &calendar);

} // namespace devev
