#pragma once

namespace devev::platform {

// The first picture Qt reads whose format no built-in reader claims by name sends Qt through every
// installed image format plugin, each loaded and asked in turn: the window's menu bar does so for
// an icon of its own (its overflow button's), several milliseconds on the way to the first frame.
// Called on another thread once the application object exists, it loads them there; Qt keeps the
// plugins for every thread.
void loadImageFormatPlugins();

} // namespace devev::platform
