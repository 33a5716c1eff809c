#include "platform/ImageFormatsWarmup.h"

#include <QBuffer>
#include <QImageReader>

namespace devev::platform {

void loadImageFormatPlugins()
{
    // Nothing to read, no name to go by: every plugin is asked whether it knows the contents.
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader(&nothing).format();
}

} // namespace devev::platform
