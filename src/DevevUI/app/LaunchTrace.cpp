#include "app/LaunchTrace.h"

#include "app/FirstFrame.h"

#include <cstdio>

namespace devev {

void traceFirstPaint(QWidget &window)
{
    if (qgetenv("DEVEV_LAUNCH_TRACE") != "1")
        return;
    // The size names the window to compare with.
    afterFirstFrame(window, [](const QSize &size) {
        std::fprintf(stderr, "DEVEV first paint %dx%d\n", size.width(), size.height());
        std::fflush(stderr);
    });
}

} // namespace devev
