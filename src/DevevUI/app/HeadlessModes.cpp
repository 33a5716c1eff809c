#include "app/HeadlessModes.h"

#include "theme/DarkAppearance.h"

#include <cstdio>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devev {

namespace {

// The temporary folder is shared with every other user of the machine: a name anyone can guess
// may already be taken there, by a folder or a link of someone else's. The scratch storage is a
// new folder of a random name instead, made by this process for its owner alone (no one else can
// then put anything in it) and removed with everything in it when the run ends, whether it
// succeeded or failed.
std::optional<QString> cannotMakeScratch(const QTemporaryDir &folder)
{
    if (folder.isValid())
        return std::nullopt;
    return QStringLiteral("could not create a scratch folder in %1: %2")
        .arg(QDir::tempPath(), folder.errorString());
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
    const std::unique_ptr<QTemporaryDir> scratch = privateTemporaryFolder("devev-snapshot-");
    const QString outputFile = QDir::current().absoluteFilePath(QFile::decodeName(output.c_str()));
    if (const auto problem = cannotMakeScratch(*scratch)) {
        writeLine(stderr, "snapshot failed: " + problem->toUtf8());
        return 1;
    }
    const auto outcome
        = Snapshot::render(snapshotOptions(commandLine), outputFile, scratch->path());
    if (!outcome) {
        writeLine(stderr, "snapshot failed: " + outcome.error().toUtf8());
        return 1;
    }
    writeLine(stdout, "wrote " + QByteArray::fromStdString(output));
    return 0;
}

int runPreviewMode(const CommandLine &commandLine)
{
    const std::string output = commandLine.valueAfter(options::previews).value_or(std::string());
    prepareDrawing();
    const std::unique_ptr<QTemporaryDir> scratch = privateTemporaryFolder("devev-previews-");
    const QString outputFolder
        = QDir::current().absoluteFilePath(QFile::decodeName(output.c_str()));
    if (const auto problem = cannotMakeScratch(*scratch)) {
        writeLine(stderr, "previews failed: " + problem->toUtf8());
        return 1;
    }
    const auto outcome = Snapshot::renderPreviewSet(outputFolder, scratch->path());
    if (!outcome) {
        writeLine(stderr, "previews failed: " + outcome.error().toUtf8());
        return 1;
    }
    return 0;
}

std::unique_ptr<QTemporaryDir> privateTemporaryFolder(const char *prefix)
{
    // QTemporaryDir makes the folder as mkdtemp does: a random name, created only when nothing
    // of that name exists (a link included), readable, writable and searchable by the owner only.
    return std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QString::fromLatin1(prefix) + QStringLiteral("XXXXXX")));
}

std::unique_ptr<QTemporaryDir> privateRuntimeFolder(LaunchMode mode)
{
    if ((mode != LaunchMode::snapshot && mode != LaunchMode::previews)
        || !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    auto folder = privateTemporaryFolder("devev-runtime-");
    if (!folder->isValid())
        return nullptr;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    return folder;
}

} // namespace devev
