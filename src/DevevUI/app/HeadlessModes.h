#pragma once

#include "app/CommandLine.h"

#include <memory>

class QTemporaryDir;

namespace devev {

// The modes that draw without showing anything and end the process: each returns the process's
// exit status, and reports only through standard output and standard error.

// "--snapshot FILE": the screenshot with its options; "wrote FILE" (as typed) and 0, or
// "snapshot failed: …" on standard error and 1.
int runSnapshotMode(const CommandLine &commandLine);

// "--previews FOLDER": the preview set; nothing printed and 0, or "previews failed: …" on standard
// error and 1.
int runPreviewMode(const CommandLine &commandLine);

// A new folder in the temporary folder, of the prefix followed by random characters, made by this
// process for its owner alone; it goes with the returned object, with everything in it. Invalid
// when it could not be made.
std::unique_ptr<QTemporaryDir> privateTemporaryFolder(const char *prefix);

// Without a login session (as for root on a build machine) the process has no runtime folder, and
// Qt says so on standard error as the application object is made. The screenshot and preview modes
// then get a private one, made for the owner alone in the temporary folder and named in
// XDG_RUNTIME_DIR; it goes with the returned object. Nothing for the other modes or when the
// variable is set. Called before the application object exists.
std::unique_ptr<QTemporaryDir> privateRuntimeFolder(LaunchMode mode);

} // namespace devev
