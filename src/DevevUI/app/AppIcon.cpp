/*
 * Builds one QIcon from seven separately requested images, from size 16 to size 256.
 */
#include "app/AppIcon.h"

#include "about/AboutAnimation.h"

#include <QPixmap>

namespace devev {

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(AboutAnimation::iconImage(size)));
    return icon;
}

} // namespace devev
