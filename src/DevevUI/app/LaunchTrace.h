#pragma once

#include <QWidget>

namespace devev {

// For the launch benchmark: with "DEVEV_LAUNCH_TRACE" set to "1", the line "DEVEV first paint"
// with the window's size ("749x516") goes to standard error once the window's first frame has
// been drawn, so that a measuring process can time the launch from its exec.
void traceFirstPaint(QWidget &window);

} // namespace devev
