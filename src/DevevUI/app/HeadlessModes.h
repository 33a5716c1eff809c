#pragma once

#include "app/CommandLine.h"

namespace devev {

// The modes that draw without showing anything and end the process: each returns the process's
// exit status, and reports only through standard output and standard error.

// "--snapshot FILE": the screenshot with its options; "wrote FILE" (as typed) and 0, or
// "snapshot failed: …" on standard error and 1.
int runSnapshotMode(const CommandLine &commandLine);

// "--previews FOLDER": the preview set; nothing printed and 0, or "previews failed: …" on standard
// error and 1.
int runPreviewMode(const CommandLine &commandLine);

} // namespace devev
