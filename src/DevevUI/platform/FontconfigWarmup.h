#pragma once

namespace devev::platform {

// Fontconfig reads its configuration files and font caches the first time a font is asked for,
// which is when the window makes its editor: several milliseconds on the way to the first frame.
// Called on a thread of its own at the very start, it reads them beside the launch instead. Does
// nothing where the platform's fonts do not come from fontconfig.
void warmFontconfig();

} // namespace devev::platform
