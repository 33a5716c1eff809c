#pragma once

#include <functional>
#include <thread>

namespace devev::platform {

// Fontconfig reads its configuration files and font caches the first time a font is asked for,
// and Qt then fills its font database from it: several milliseconds on the way to the first frame.
// Made at the very start, this reads fontconfig's configuration on a thread of its own while the
// application object is made; once that object exists, work that serves every thread (such as
// filling the font database) goes to a thread beside the window's making. Font engines and their
// fallback lists are not made there: Qt makes them under the database's one lock, and engines are
// per thread, so the window would only wait for them.
//
// Fontconfig's initialisation is not shared between threads that ask at once: each loads the whole
// configuration and all but one throw theirs away. So no other thread asks before it is done:
// applicationReady() waits for it.
class FontPreparation
{
public:
    // The initialisation of the platform's fonts: fontconfig's where there is one, else nothing.
    static void initFontconfig();
    // Fills Qt's font database, which every thread shares, once the application object exists.
    static void fillFontDatabase();

    // Starts `initFonts` on a thread of its own.
    explicit FontPreparation(std::function<void()> initFonts = initFontconfig);

    // Called once the application object exists, before the first font is asked for: returns once
    // the fonts' initialisation is done, with the thread that does `work` beside the caller. The
    // caller keeps that thread until before the application object goes.
    [[nodiscard]] std::jthread applicationReady(std::function<void()> work);

private:
    std::jthread initialisation_;
};

} // namespace devev::platform
