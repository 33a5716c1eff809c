// Runs of the built application in its headless modes, as a maker runs them: no display, no
// platform chosen, the pictures checked on disk.

#include "about/GifCodec.h"
#include "testsupport/ui/WidgetTesting.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

// Launches the built application as a child process and judges it from outside: by its exit
// status, the exact text on its two output streams, and the files and pixels it leaves on disk.
// The fixture gives each test a new folder tree with separate places for work, temporary and
// runtime files. Its helpers all end in `start`, which builds the environment, waits for the
// process and packs the result into a ProcessRun. Tests then read pictures back from the work
// folder and look into the temporary folder for leftovers. Nothing is shared between tests, but
// inside one test the runs share these folders, so files from one run are still there for the next
// unless removed.
struct ProcessRun
{
    // Stays -1 when the process could not start, ran out of time or crashed. A normal exit gives 0
    // or more, so a test can tell a reported failure (1) from a run that never ended properly.
    int status = -1;
    QString out;
    QString err;
};

// GoogleTest makes a new fixture object for each test, so each test begins with an empty folder.
// The member's destructor removes the whole tree afterwards.
struct SnapshotRunTest : ::testing::Test
{
    QTemporaryDir folder;

    // `start` makes this the working directory of the child, so a relative name in the arguments,
    // such as "x.png", is written here and `at("x.png")` finds it.
    QString work() const { return folder.filePath(QStringLiteral("work")); }
    QString temp() const { return folder.filePath(QStringLiteral("tmp")); }
    QString at(const QString &name) const { return QDir(work()).filePath(name); }

    // These are ASSERTs because a failure in SetUp keeps the test body from running against
    // folders that do not exist.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(work()));
        ASSERT_TRUE(QDir().mkpath(temp()));
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("runtime"))));
        // Qt warns on standard error when the runtime folder is open to anyone but its owner. With
        // mode 0700 the tests that expect an empty error stream see only what the application
        // itself writes.
        QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    }

    // The application in the work folder, with no display and no platform named, its temporary
    // folder (where the scratch storage goes) inside the test's own. A variable given without a
    // value (a null text) is removed.
    using Variables = std::vector<std::pair<QString, QString>>;

    ProcessRun run(const QStringList &arguments, const Variables &variables = {}) const
    {
        return start(QStringLiteral(DEVEV_EXECUTABLE), arguments, variables);
    }

    // The one place where a process of the application is launched. The order of the environment
    // steps matters: inherit, remove, set the defaults, then apply the caller's variables.
    ProcessRun start(const QString &program, const QStringList &arguments,
                     const Variables &variables) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A developer's own session must not leak into the run. A display or platform would hide a
        // mode that cannot work without one, and an inherited scale factor would change the
        // picture sizes the tests compare.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("TMPDIR"), temp());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
        // Applied last, so that a caller can override the two defaults above, as the runtime
        // folder test does. Null and empty differ here: a null text removes the variable, while an
        // empty one leaves it set with no value.
        for (const auto &[name, value] : variables) {
            if (value.isNull())
                env.remove(name);
            else
                env.insert(name, value);
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work());
        process.start(program, arguments);
        ProcessRun result;
        // Two minutes at most. The call also returns false when the program could not be started,
        // so both cases give the default result with status -1 and empty texts.
        if (!process.waitForFinished(120000)) {
            process.kill();
            // The killed process is waited for, so that the QProcess is not destroyed while its
            // child still runs.
            process.waitForFinished();
            return result;
        }
        // The exit code has a meaning only after a normal exit, so a crash is mapped to -1 rather
        // than to whatever number is left there.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The application started by a shell script of the test's own ("$@" names the application
    // and its arguments), with the same environment as `run`.
    ProcessRun runShell(const QString &script, const QStringList &arguments,
                        const Variables &variables) const
    {
        // With `sh -c`, the first word after the script becomes $0. The extra "sh" fills that
        // place, so that "$@" begins with the application's path and loses nothing.
        return start(QStringLiteral("/bin/sh"),
                     QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"),
                                 QStringLiteral(DEVEV_EXECUTABLE)}
                         + arguments,
                     variables);
    }

    QStringList scratchFolders() const
    {
        return QDir(temp()).entryList({QStringLiteral("devev-*")}, QDir::Dirs);
    }

    // Takes one picture with the given options and returns it, or a null image when none could be
    // read. A null image equals another null image, so a test that compares shots must first know
    // that one of them is not null.
    QImage shot(const QStringList &options, const Variables &variables = {})
    {
        const ProcessRun result
            = run(QStringList{QStringLiteral("--snapshot"), QStringLiteral("x.png")} + options,
                  variables);
        // EXPECT and not ASSERT: a fatal check returns without a value, which does not compile in
        // a function that returns an image.
        EXPECT_EQ(result.status, 0) << options.join(' ').toStdString() << result.err.toStdString();
        QImage image(at(QStringLiteral("x.png")));
        // Removed after each shot, so that a later run which writes nothing gives a null image and
        // not the picture of the run before.
        QFile::remove(at(QStringLiteral("x.png")));
        return image;
    }
};

// The margin is 48 points on each side: 520 × 360 gives 520 + 96 = 616 by 360 + 96 = 456. The
// default picture of 996 × 736 therefore holds a window of 900 × 640, and a scale of 2 doubles
// both the window and its margin to 1992 × 1472.
TEST_F(SnapshotRunTest, AScreenshotIsTheWindowWithItsMarginAtTheScreensScale)
{
    struct Row
    {
        QStringList options;
        QString scale;
        QSize size;
    };
    const std::vector<Row> rows{
        {{}, {}, {996, 736}},
        {{}, QStringLiteral("2"), {1992, 1472}},
        {{QStringLiteral("--width"), QStringLiteral("520"), QStringLiteral("--height"),
          QStringLiteral("360")},
         {},
         {616, 456}},
    };
    for (const Row &row : rows) {
        const ProcessRun result = run(
            QStringList{QStringLiteral("--snapshot"), QStringLiteral("out.png")} + row.options,
            row.scale.isEmpty() ? Variables{}
                                : Variables{{QStringLiteral("QT_SCALE_FACTOR"), row.scale}});
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QStringLiteral("wrote out.png\n"));
        // Each row writes to the same name. The exit status and the "wrote" line show that this
        // run did write, and the differing sizes would expose a picture left from the row before.
        EXPECT_EQ(QImage(at(QStringLiteral("out.png"))).size(), row.size)
            << row.options.join(' ').toStdString() << " scale " << row.scale.toStdString();
        EXPECT_TRUE(scratchFolders().isEmpty()) << "the scratch folder goes after a success";
    }
}

TEST_F(SnapshotRunTest, APictureTooLargeToDrawIsRefusedBeforeDrawing)
{
    // 40000 × 40000 points would be a picture of 6.4 GB, drawn for minutes; 4000 × 4000 draws, but
    // not at twice the scale.
    struct Row
    {
        QString width, height, scale;
    };
    // The second row is large in one direction only: with margins it is 100000096 × 496, about
    // 49.6 thousand million pixels, a product that does not fit in 32 bits. The third row is
    // refused for its scaled size, 8192 × 8192, so the check has to count device pixels and not
    // points.
    const std::vector<Row> rows{
        {QStringLiteral("40000"), QStringLiteral("40000"), {}},
        {QStringLiteral("100000000"), QStringLiteral("400"), {}},
        {QStringLiteral("4000"), QStringLiteral("4000"), QStringLiteral("2")},
    };
    for (const Row &row : rows) {
        const std::string name
            = (row.width + " × " + row.height + " scale " + row.scale).toStdString();
        const ProcessRun result
            = run({QStringLiteral("--snapshot"), QStringLiteral("x.png"), QStringLiteral("--width"),
                   row.width, QStringLiteral("--height"), row.height},
                  row.scale.isEmpty() ? Variables{}
                                      : Variables{{QStringLiteral("QT_SCALE_FACTOR"), row.scale}});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, QStringLiteral("snapshot failed: the picture is too large to draw "
                                             "(Snapshot error 4)\n"))
            << name;
        // No run in this loop may leave a file, and the accepted shot comes only after the loop,
        // so an existing x.png can only come from a refused run.
        EXPECT_FALSE(QFile::exists(at(QStringLiteral("x.png")))) << name;
        EXPECT_TRUE(scratchFolders().isEmpty()) << name;
    }
    // The accepted side of the limit: 4000 + 96 = 4096 in each direction at scale 1. Without it, a
    // limit set far too low would still pass the rows above.
    const QImage large = shot({QStringLiteral("--width"), QStringLiteral("4000"),
                               QStringLiteral("--height"), QStringLiteral("4000")});
    EXPECT_EQ(large.size(), QSize(4096, 4096));
}

TEST_F(SnapshotRunTest, EveryOptionChangesThePictureAsItSays)
{
    const QImage plain = shot({});
    // Stops here if there is no picture, since every later comparison is made against this one.
    ASSERT_FALSE(plain.isNull());

    // Sizes and decimals beyond their ranges draw as their limits, and the limits differ from
    // the defaults.
    const QImage font30 = shot({QStringLiteral("--font"), QStringLiteral("30")});
    EXPECT_NE(font30, plain);
    EXPECT_EQ(shot({QStringLiteral("--font"), QStringLiteral("40")}), font30);
    const QImage decimals12 = shot({QStringLiteral("--decimals"), QStringLiteral("12")});
    EXPECT_NE(decimals12, plain);
    EXPECT_EQ(shot({QStringLiteral("--decimals"), QStringLiteral("20")}), decimals12);

    // Reduced transparency: the editor's empty area is the solid tint, not the backdrop through it.
    const QPoint emptyArea(48 + 300, 48 + 600);
    // Shows first that the option has something to change. If the default picture already had the
    // solid tint here, the check after it would pass with the option ignored.
    EXPECT_NE(plain.pixelColor(emptyArea).rgb(), Theme::tintBase().rgb());
    const QImage solid = shot({QStringLiteral("--reduce-transparency")});
    EXPECT_EQ(solid.pixelColor(emptyArea).rgb(), Theme::tintBase().rgb());

    // The wordmark in the middle of the title row turns orange.
    const auto orangePixels = [](const QImage &image) {
        // Counts pixels in a box 120 wide and 28 high around x = 498, half of the 996 wide
        // picture, starting below the 48 point margin. Grey text has nearly equal red and blue and
        // is not counted, while ff8800 has red 255 and blue 0, a difference of 255. The thresholds
        // leave room for the blended edges of the letters.
        int count = 0;
        for (int y = 48; y < 48 + 28; ++y)
            for (int x = 498 - 60; x < 498 + 60; ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 150 && c.red() - c.blue() > 100;
            }
        return count;
    };
    // The plain wordmark must give zero, otherwise the count after it would not prove that the
    // colour came from the option.
    EXPECT_EQ(orangePixels(plain), 0);
    EXPECT_GT(orangePixels(shot({QStringLiteral("--wordmark-color"), QStringLiteral("ff8800")})),
              20);
}

TEST_F(SnapshotRunTest, WithPagesThePictureShowsTheDrawersRows)
{
    // The colour dots of the four sample sheets, in the drawer's column on the window's left.
    const auto dotsShown = [](const QImage &image) {
        // Returns the colours found, as hexadecimal text, so that a failed check names those that
        // were seen. Both loops stop at the first hit.
        QStringList shown;
        for (const std::uint32_t color : {0x69DB7Cu, 0x4DABF7u, 0xFFA94Du, 0xDFFF57u}) {
            bool found = false;
            for (int y = 48 + 28; y < 48 + 300 && !found; ++y)
                for (int x = 48; x < 48 + 200 && !found; ++x)
                    found = (image.pixel(x, y) & 0xFFFFFF) == color;
            if (found)
                shown.append(QString::number(color, 16));
        }
        return shown;
    };
    const QImage plain = shot({});
    // The default picture must show none of the colours, which ties the four found below to the
    // `--pages` option.
    EXPECT_TRUE(dotsShown(plain).isEmpty());
    const QImage drawer = shot({QStringLiteral("--pages")});
    EXPECT_EQ(drawer.size(), plain.size());
    EXPECT_EQ(dotsShown(drawer).size(), 4) << dotsShown(drawer).join(' ').toStdString();
}

// Draws once with the machine's own font setup and once with one that prefers a serif face, and
// compares the two pictures pixel by pixel. They can be equal only if the application does not
// take its interface font from the desktop's alias.
TEST_F(SnapshotRunTest, AMachineThatPrefersAnotherInterfaceFontDrawsTheSamePicture)
{
    // Without both families the altered setup might fall back to the same face as before, and the
    // test would pass without having tried anything.
    if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))
        || !QFontDatabase::hasFamily(QStringLiteral("DejaVu Serif")))
        GTEST_SKIP() << "needs both DejaVu families";
    // A font configuration that sets the desktop's sans-serif alias in a serif family.
    const QString config = folder.filePath(QStringLiteral("fonts.conf"));
    // FONTCONFIG_FILE replaces the machine's main configuration. The include at the end brings
    // that back, so the installed fonts are still found and only the preference differs.
    writeFileText(config,
                  QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                 "<alias binding=\"strong\"><family>sans-serif</family>"
                                 "<prefer><family>DejaVu Serif</family></prefer></alias>\n"
                                 "<alias binding=\"strong\"><family>Sans Serif</family>"
                                 "<prefer><family>DejaVu Serif</family></prefer></alias>\n"
                                 "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                 "</fontconfig>\n"));
    const QImage plain = shot({});
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(shot({}, Variables{{QStringLiteral("FONTCONFIG_FILE"), config}}), plain);
}

TEST_F(SnapshotRunTest, AFileThatCannotBeWrittenFailsAndRemovesTheScratchFolder)
{
    // The folder in this path does not exist, so the write fails for root as well, which a folder
    // without write permission would not ensure.
    const ProcessRun result
        = run({QStringLiteral("--snapshot"), QStringLiteral("/nonexistent/x.png")});
    EXPECT_EQ(result.status, 1);
    // The "wrote" line belongs to a success only and must not appear before the write has worked.
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("snapshot failed: ")))
        << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(scratchFolders().isEmpty()) << "the scratch folder goes after a failure too";
}

TEST_F(SnapshotRunTest, ATemporaryFolderThatTakesNoFolderFailsBeforeDrawing)
{
    // An ordinary file takes the place of the temporary folder, so no folder can be made inside
    // it, whoever runs the test. Taking away write permission would not stop root.
    ASSERT_TRUE(QDir(temp()).removeRecursively());
    writeFileText(temp(), QStringLiteral("not a folder"));
    const ProcessRun result = run({QStringLiteral("--snapshot"), QStringLiteral("x.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("snapshot failed: could not create a scratch "
                                                     "folder in ")))
        << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("x.png"))));
    // The run must not clear the obstacle away to make room for its folder.
    EXPECT_EQ(fileText(temp()), QStringLiteral("not a folder"));
}

// Another user of the machine, who can write to the shared temporary folder, makes the names a run
// would once have used (the name, then the process identifier) before the run starts: a link to a
// folder of the victim's, or a folder of their own holding a link "lib" to the victim's sheets.
// Neither may be written into, followed or emptied.
TEST_F(SnapshotRunTest, AnotherUsersFoldersAndLinksInTheTemporaryFolderAreNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user (nobody) through setpriv";
    // Root alone is not enough: setpriv may be absent, or a container may forbid the switch. A
    // harmless `true` is tried first, so that such a machine skips the test and does not fail it.
    QProcess probe;
    probe.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("true")});
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        GTEST_SKIP() << "setpriv cannot switch to the user nobody here";

    // The temporary folder is writable by everyone, without the sticky bit, so that the kernel's
    // protection of links in sticky folders does not hide what the run itself does.
    ASSERT_TRUE(QFile::setPermissions(
        folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                           | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    ASSERT_EQ(::chmod(QFile::encodeName(temp()).constData(), 0777), 0);

    const QString victim = at(QStringLiteral("victim"));
    const QString victimSheets = at(QStringLiteral("victim-sheets"));
    // The third row makes the run fail when it writes its picture, so the clean-up after a failure
    // is tried against a planted link too.
    struct Row
    {
        QStringList arguments;
        QString plant; // "link": a link to the victim's folder; "folder": a folder with "lib"
        QString prefix;
    };
    const std::vector<Row> rows{
        {{QStringLiteral("--snapshot"), QStringLiteral("x.png")},
         QStringLiteral("link"),
         QStringLiteral("devev-snapshot-")},
        {{QStringLiteral("--snapshot"), QStringLiteral("x.png"), QStringLiteral("--pages")},
         QStringLiteral("folder"),
         QStringLiteral("devev-snapshot-")},
        {{QStringLiteral("--snapshot"), QStringLiteral("/nonexistent/x.png")},
         QStringLiteral("link"),
         QStringLiteral("devev-snapshot-")},
        {{QStringLiteral("--previews"), QStringLiteral("out")},
         QStringLiteral("link"),
         QStringLiteral("devev-previews-")},
    };
    // The shell plants as nobody, then becomes the application: the same process identifier.
    const QString script = QStringLiteral(
        "set -e\n"
        "as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; }\n"
        "scratch=\"$TMPDIR/$PREFIX$$\"\n"
        "if [ \"$PLANT\" = link ]; then as_nobody ln -s \"$VICTIM\" \"$scratch\"; fi\n"
        "if [ \"$PLANT\" = folder ]; then\n"
        "    as_nobody mkdir -m 0777 \"$scratch\"\n"
        "    as_nobody ln -s \"$VICTIM_SHEETS\" \"$scratch/lib\"\n"
        "fi\n"
        "exec \"$@\"\n");
    for (const Row &row : rows) {
        const std::string name
            = row.arguments.join(' ').toStdString() + ", " + row.plant.toStdString();
        ASSERT_TRUE(QDir(temp()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(temp()));
        // Set again for each row, because the folder was just made anew and the umask limits the
        // mode that `mkpath` gives.
        ASSERT_EQ(::chmod(QFile::encodeName(temp()).constData(), 0777), 0);
        ASSERT_TRUE(QDir().mkpath(victim));
        writeFileText(QDir(victim).filePath(QStringLiteral("keep.txt")), QStringLiteral("mine"));
        ASSERT_TRUE(QDir().mkpath(victimSheets));
        writeFileText(QDir(victimSheets).filePath(QStringLiteral("pages.json")),
                      QStringLiteral("my sheets"));

        // The script computes the name from $$ and then uses exec, which keeps the process
        // identifier. For identifier 4321 the planted name is devev-snapshot-4321. With `set -e` a
        // failed planting ends the script before the application starts, and the count of
        // leftovers below then reports it.
        const ProcessRun result
            = runShell(script, row.arguments,
                       Variables{{QStringLiteral("PLANT"), row.plant},
                                 {QStringLiteral("PREFIX"), row.prefix},
                                 {QStringLiteral("VICTIM"), victim},
                                 {QStringLiteral("VICTIM_SHEETS"), victimSheets}});
        // Only a proper end is required, since one row has to fail by its arguments. What counts
        // is the state of the folders.
        EXPECT_NE(result.status, -1) << name << ": " << result.err.toStdString();

        // The System filter is needed to list links whose target is gone; without it a broken link
        // would be missed.
        const auto entries = [](const QString &path) {
            return QDir(path)
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .join(QLatin1Char(' '))
                .toStdString();
        };
        EXPECT_EQ(entries(victim), "keep.txt") << name;
        EXPECT_EQ(fileText(QDir(victim).filePath(QStringLiteral("keep.txt"))).toStdString(), "mine")
            << name;
        EXPECT_EQ(entries(victimSheets), "pages.json") << name;
        EXPECT_EQ(fileText(QDir(victimSheets).filePath(QStringLiteral("pages.json"))).toStdString(),
                  "my sheets")
            << name;
        // What nobody made stays theirs, untouched; the run's own folder is gone.
        const QStringList left
            = QDir(temp()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // Fatal, because the lines below take the first entry. One entry means that the planted
        // one survived and that the run removed its own.
        ASSERT_EQ(left.size(), 1) << name << ": " << left.join(' ').toStdString();
        const QFileInfo planted(QDir(temp()).filePath(left.first()));
        EXPECT_TRUE(left.first().startsWith(row.prefix)) << name;
        struct stat plantedStatus = {};
        // `lstat` reads the link itself. `stat` would follow it to the target folder, which
        // belongs to root, and report the wrong owner.
        ASSERT_EQ(::lstat(QFile::encodeName(planted.filePath()).constData(), &plantedStatus), 0);
        EXPECT_EQ(plantedStatus.st_uid, 65534u) << name;
        if (row.plant == QStringLiteral("folder")) {
            EXPECT_EQ(entries(planted.filePath()), "lib") << name;
        } else {
            EXPECT_TRUE(planted.isSymLink()) << name;
        }
        // Removed so that the next row starts from known contents, even if this run changed them.
        QDir(victim).removeRecursively();
        QDir(victimSheets).removeRecursively();
    }
}

// Runs both modes with the runtime variable absent or empty and compares the streams exactly, so a
// warning from a library counts as a failure just as a wrong line does.
TEST_F(SnapshotRunTest, WithoutASessionsRuntimeFolderTheModesPrintOnlyTheirOwnLines)
{
    // As for root on a build machine: no runtime folder named, or an empty name.
    writeFileText(at(QStringLiteral("file")), QStringLiteral("in the way"));
    struct Row
    {
        QStringList arguments;
        QString runtime; // null: the variable is not set
        int status;
        QString out;
        QString errorLine; // the start of the one line on standard error, if any
    };
    // `QString()` is null and removes the variable, while `QStringLiteral("")` is empty but not
    // null and keeps it set. Changing one into the other would silently test the same case twice.
    const std::vector<Row> rows{
        {{QStringLiteral("--previews"), QStringLiteral("out")}, QString(), 0, {}, {}},
        {{QStringLiteral("--snapshot"), QStringLiteral("x.png")},
         QString(),
         0,
         QStringLiteral("wrote x.png\n"),
         {}},
        {{QStringLiteral("--snapshot"), QStringLiteral("x.png")},
         QStringLiteral(""),
         0,
         QStringLiteral("wrote x.png\n"),
         {}},
        {{QStringLiteral("--previews"), QStringLiteral("file/sub")},
         QString(),
         1,
         {},
         QStringLiteral("previews failed: ")},
        {{QStringLiteral("--snapshot"), QStringLiteral("/nonexistent/x.png")},
         QStringLiteral(""),
         1,
         {},
         QStringLiteral("snapshot failed: ")},
    };
    for (const Row &row : rows) {
        const std::string name = row.arguments.join(' ').toStdString()
                                 + (row.runtime.isNull() ? ", unset" : ", empty");
        const ProcessRun result
            = run(row.arguments, Variables{{QStringLiteral("XDG_RUNTIME_DIR"), row.runtime}});
        EXPECT_EQ(result.status, row.status) << name;
        EXPECT_EQ(result.out, row.out) << name;
        if (row.errorLine.isEmpty()) {
            EXPECT_TRUE(result.err.isEmpty()) << name << ": " << result.err.toStdString();
        } else {
            EXPECT_TRUE(result.err.startsWith(row.errorLine))
                << name << ": " << result.err.toStdString();
            // One newline in all, together with the newline at the end, means exactly one complete
            // line.
            EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1)
                << name << ": " << result.err.toStdString();
            EXPECT_TRUE(result.err.endsWith(QLatin1Char('\n'))) << name;
        }
        // Nothing stays behind in the temporary folder, after a failure either.
        const QStringList left = QDir(temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << name << ": " << left.join(' ').toStdString();
    }
}

TEST_F(SnapshotRunTest, ThePreviewSetIsExactlyTheNamedPictures)
{
    // A file already in the folder stays; an older picture is replaced.
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("out"))));
    writeFileText(at(QStringLiteral("out/notes.txt")), QStringLiteral("mine"));
    // This text is not a picture, so the later check that 7-settings.png can be read also proves
    // that the file was replaced.
    writeFileText(at(QStringLiteral("out/7-settings.png")), QStringLiteral("old"));

    const ProcessRun result = run({QStringLiteral("--previews"), QStringLiteral("out")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_TRUE(scratchFolders().isEmpty());

    QStringList expected{
        QStringLiteral("1-main-18pt.png"),
        QStringLiteral("2-min-font-11pt.png"),
        QStringLiteral("3-max-font-30pt.png"),
        QStringLiteral("4-empty-hint.png"),
        QStringLiteral("5-reduce-transparency.png"),
        QStringLiteral("6-minimum-window.png"),
        QStringLiteral("7-settings.png"),
        QStringLiteral("9-about.png"),
        QStringLiteral("about-animation.gif"),
        QStringLiteral("8-help-popover.png"),
        QStringLiteral("8-help-window-1.png"),
        QStringLiteral("8-help-window-2.png"),
        QStringLiteral("8-help-window-3.png"),
        QStringLiteral("notes.txt"),
    };
    // Sorted to match the name order of the listing, so the list above may stand in any order. The
    // comparison is of whole lists: a missing picture fails, and so does an extra one.
    expected.sort();
    EXPECT_EQ(QDir(at(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(fileText(at(QStringLiteral("out/notes.txt"))), QStringLiteral("mine"));

    // Gives a null image for a missing or unreadable file. The checks on size or on null catch
    // that, so the comparisons between pictures do not rest on two null images.
    const auto picture = [this](const char *name) {
        return QImage(at(QStringLiteral("out/") + QString::fromLatin1(name)));
    };
    for (const char *name : {"1-main-18pt.png", "2-min-font-11pt.png", "3-max-font-30pt.png",
                             "4-empty-hint.png", "5-reduce-transparency.png"})
        EXPECT_EQ(picture(name).size(), QSize(996, 736)) << name;
    // The smallest window is 520 × 360, with the same 96 points of margin added in each direction.
    EXPECT_EQ(picture("6-minimum-window.png").size(), QSize(616, 456));
    EXPECT_NE(picture("2-min-font-11pt.png"), picture("1-main-18pt.png"));
    EXPECT_NE(picture("3-max-font-30pt.png"), picture("1-main-18pt.png"));
    for (const char *name : {"7-settings.png", "9-about.png", "8-help-popover.png",
                             "8-help-window-1.png", "8-help-window-2.png", "8-help-window-3.png"})
        EXPECT_FALSE(picture(name).isNull()) << name;
    // Each window picture is compared with its neighbour, so that one page saved under several
    // names does not pass.
    EXPECT_NE(picture("8-help-window-1.png"), picture("8-help-window-2.png"));
    EXPECT_NE(picture("8-help-window-2.png"), picture("8-help-window-3.png"));
    // The popover's background shows at its corner.
    EXPECT_EQ(picture("8-help-popover.png").pixelColor(0, 0).rgb(), Theme::rgb(0x2A2B2F, 1).rgb());

    const auto gif = gif::decodeFile(at(QStringLiteral("out/about-animation.gif")));
    // Fatal, as the lines below read through the optional.
    ASSERT_TRUE(gif.has_value());
    EXPECT_EQ(gif->width, 240);
    EXPECT_EQ(gif->height, 240);
    EXPECT_EQ(gif->loopCount, 0) << "loops forever";
    ASSERT_EQ(gif->frames.size(), 48u);
    // 48 frames of 4 hundredths of a second make one turn of 1.92 seconds.
    for (const gif::DecodedFrame &frame : gif->frames)
        EXPECT_EQ(frame.delayCentiseconds, 4);
}

TEST_F(SnapshotRunTest, APreviewFolderThatCannotBeMadeFailsBeforeDrawingAnything)
{
    // A plain file stands where a parent folder would be needed, so "file/sub" cannot be made,
    // even by root.
    writeFileText(at(QStringLiteral("file")), QStringLiteral("in the way"));
    const QStringList before = QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const ProcessRun result = run({QStringLiteral("--previews"), QStringLiteral("file/sub")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("previews failed: ")))
        << result.err.toStdString();
    // The same listing before and after shows that no picture or folder was put into the work
    // folder under another name.
    EXPECT_EQ(QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(fileText(at(QStringLiteral("file"))), QStringLiteral("in the way"));
    EXPECT_TRUE(QDir(temp()).isEmpty()) << "nothing was drawn, so no scratch storage either";
}

} // namespace
} // namespace devev::testing
