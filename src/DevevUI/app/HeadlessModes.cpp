#include "app/HeadlessModes.h"

#include "theme/DarkAppearance.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devev {

namespace {

// The generator's own storage, one folder per process so that two runs never share one.
QString scratchFolder(const char *prefix)
{
    return QDir(QDir::tempPath())
        .filePath(QString::fromLatin1(prefix)
                  + QString::number(QCoreApplication::applicationPid()));
}

// The pictures show the application as it runs, in its dark appearance, and come out the same on
// every machine with the application's fonts.
void prepareDrawing()
{
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        applyDarkAppearance(*application);
    Snapshot::pinFonts();
}

void writeLine(std::FILE *stream, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int runSnapshotMode(const CommandLine &commandLine)
{
    const std::string output = commandLine.valueAfter(options::snapshot).value_or(std::string());
    prepareDrawing();
    const QString scratch = scratchFolder("devev-snapshot-");
    const QString outputFile = QDir::current().absoluteFilePath(QFile::decodeName(output.c_str()));
    const auto outcome = Snapshot::render(snapshotOptions(commandLine), outputFile, scratch);
    if (!outcome) {
        writeLine(stderr, "snapshot failed: " + outcome.error().toUtf8());
        return 1;
    }
    QDir(scratch).removeRecursively();
    writeLine(stdout, "wrote " + QByteArray::fromStdString(output));
    return 0;
}

int runPreviewMode(const CommandLine &commandLine)
{
    const std::string output = commandLine.valueAfter(options::previews).value_or(std::string());
    prepareDrawing();
    const QString scratch = scratchFolder("devev-previews-");
    const QString outputFolder
        = QDir::current().absoluteFilePath(QFile::decodeName(output.c_str()));
    const auto outcome = Snapshot::renderPreviewSet(outputFolder, scratch);
    if (!outcome) {
        writeLine(stderr, "previews failed: " + outcome.error().toUtf8());
        return 1;
    }
    QDir(scratch).removeRecursively();
    return 0;
}

std::unique_ptr<QTemporaryDir> privateRuntimeFolder(LaunchMode mode)
{
    if ((mode != LaunchMode::snapshot && mode != LaunchMode::previews)
        || !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    // A new folder of a random name, readable and writable by the owner only.
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("devev-runtime-XXXXXX")));
    if (!folder->isValid())
        return nullptr;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    return folder;
}

} // namespace devev
