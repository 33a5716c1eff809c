#pragma once

namespace devev::platform {

// On a display, the first widget made asks whether assistive technology listens, and to find out
// Qt's accessibility bridge connects to the desktop's session bus, waiting on the main thread for
// the bus to answer (or, where there is none, for an attempt to start one: several milliseconds).
// The process has one session bus connection, shared by every thread and made by whichever asks
// first; Qt's bus connections run on a thread of their own and need no application object. Called
// on another thread as the launch begins, this makes it beside the application object's making,
// and the bridge finds it made.
void connectSessionBus();

} // namespace devev::platform
