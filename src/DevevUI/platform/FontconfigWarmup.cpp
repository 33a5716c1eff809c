#include "platform/FontconfigWarmup.h"

#include <dlfcn.h>

#include <QFontDatabase>
#include <QStringList>

namespace devev::platform {

void FontPreparation::initFontconfig()
{
    // Fontconfig comes with the platform's font database; it is not linked to directly.
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

void FontPreparation::fillFontDatabase()
{
    QFontDatabase::families();
}

FontPreparation::FontPreparation(std::function<void()> initFonts)
    : initialisation_(std::move(initFonts))
{ }

std::jthread FontPreparation::applicationReady(std::function<void()> work)
{
    if (initialisation_.joinable())
        initialisation_.join();
    return std::jthread(std::move(work));
}

} // namespace devev::platform
