/*
 * Gives the notebook tests what they share: one QApplication for the whole run, key events sent
 * straight to a widget, small file helpers, and a harness that puts a notebook in a window. The
 * harness constructor builds the storage first, then the controller on top of it, then the window
 * around the controller's root view. Nothing is shown or loaded until launch() is called.
 */
#include "NotebookTestSupport.h"

#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace devev::testing {

namespace {

// The widgets need a QApplication. The tests run on the offscreen platform so that they need no
// display, and in the C locale so that nothing depends on the machine's settings.
class WidgetApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Qt reads the platform name while the application is constructed, so these variables must
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("LANG", "C");
        qputenv("LC_ALL", "C");
        qputenv("TZ", "UTC");
        // QApplication keeps referring to argc and argv for as long as it lives, hence the static
        // storage.
        static int argc = 1;
        static char name[] = "ui_notebook_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
[[maybe_unused]] const auto *registered
    = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

} // namespace

// sendEvent delivers at once and to the given widget, whether or not it has the focus, and does
// not take ownership, so the events can live on the stack.
void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void type(QWidget *target, const QString &text)
{
    for (const QChar character : text) {
        if (character == QLatin1Char('\n')) {
            pressKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            continue;
        }
        // Qt's codes for Latin letters and digits equal their upper-case characters: 'd' becomes
        // 0x44, Key_D. Others, such as '+', are carried by the event's text alone.
        const int key = character.isLetterOrNumber()
                            ? static_cast<int>(character.toUpper().unicode())
                            : static_cast<int>(Qt::Key_unknown);
        pressKey(target, key, Qt::NoModifier, QString(character));
    }
}

// A file that cannot be opened reads as empty, just like an empty one.
QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeFileText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

NotebookHarness::NotebookHarness(QSize windowSize, QString dataDirectory)
    : queue_(std::make_shared<platform::QtMainQueue>())
{
    // Without a directory the harness makes a temporary one, which goes away with it. A given
    // directory stays, so its files can outlive the harness.
    if (dataDirectory.isEmpty()) {
        folder_ = std::make_unique<QTemporaryDir>();
        dataDirectory = folder_->path();
    }
    dataDirectory_ = dataDirectory;
    prefs_ = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    library_ = std::make_unique<PageLibrary>(dataDirectory_);
    const auto selected = library_->selected();
    auto notes = library_->store(selected->id);
    auto rates = std::make_shared<RatesService>(
        std::filesystem::path(QDir(dataDirectory_).filePath("rates.json").toStdString()),
        std::make_shared<OfflineFetcher>(), nullptr, queue_);
    notebook_ = std::make_unique<NotebookController>(prefs_, notes, rates);
    window_ = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notebook_->rootView());
    window_->resize(windowSize);
    notebook_->setTitlebarHeight(28);
}

// The layout made the root view a child of the window, so the window takes the view down while the
// controller still exists.
NotebookHarness::~NotebookHarness()
{
    window_.reset();
    notebook_.reset();
}

QString NotebookHarness::sheetFile() const
{
    return notebook_->notes().path();
}

void NotebookHarness::launch()
{
    // The window is shown first, because a widget takes the focus only once it is visible.
    window_->show();
    notebook_->loadNotes();
    editor().setFocus();
    spinEventLoop(1);
}

} // namespace devev::testing
