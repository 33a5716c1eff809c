#pragma once

#include <functional>

#include <QWidget>

namespace devev {

// Runs the work once the window's first frame has been drawn and flushed, on the main thread:
// for what the first frame does not show, so that it does not wait for it.
void afterFirstFrame(QWidget &window, std::function<void(const QSize &frameSize)> work);

} // namespace devev
