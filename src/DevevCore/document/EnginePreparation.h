#pragma once

namespace devev {

// Builds, once, what the engine otherwise builds on the first line that needs it: the unit
// table, the parser's word tables, the table of place names, and ICU's calendar and formatter
// data. The application calls it at launch on a thread of its own, so the user's first
// keystrokes find them ready; a line evaluated while it runs waits only for the table it needs.
// Safe to call from any thread, and more than once.
void prepareEngine();

} // namespace devev
