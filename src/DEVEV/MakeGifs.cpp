// Draws the GIFs the application ships, at build time, with the same code that draws its icon:
// "AboutClick.gif", shown when the About window's icon is clicked.
//
//   devev-make-gifs <output folder>

#include "about/AboutAnimation.h"

#include <cstdio>

#include <QDir>
#include <QFile>

namespace {

constexpr int clickGifWidth = 240;
constexpr int clickGifFrames = 79;

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: devev-make-gifs <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString path = folder.filePath(QStringLiteral("AboutClick.gif"));
    const QByteArray bytes = devev::AboutAnimation::makeGIF(clickGifWidth, clickGifFrames,
                                                            devev::AboutAnimation::frameDelay);
    if (!write(path, bytes)) {
        std::fprintf(stderr, "devev-make-gifs: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
