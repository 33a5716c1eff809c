/*
 * Exercises the steps that take an update from a downloaded image to a copy beside the
 * application, on real files in a temporary folder. makeApp builds a sealed bundle and manifestFor
 * a manifest that fits a given file; a test then breaks one thing and compares the returned error,
 * the logged lines and what is left on disk. RecordedLog turns log calls into plain strings, so
 * the wording of a message is part of the tested behaviour.
 */
#include "UpdateTestSupport.h"
#include "update/BundleSeal.h"
#include "update/DiskImage.h"
#include "update/PropertyList.h"
#include "update/UpdateInstaller.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace devev {
namespace {

using testing::listTree;
using testing::noise;
using testing::TempFolder;
using testing::writeFile;
namespace Installer = UpdateInstaller;

// Collects what the steps log.
struct RecordedLog
{
    std::vector<std::string> lines;
    // The lambda holds a pointer to this object, so a RecordedLog must stay where it was built:
    // calls made through a copy would still append to the first object's lines.
    UpdateLog log{[this](UpdateLog::Level level, const std::string &text) {
        lines.push_back((level == UpdateLog::Level::error ? "error: " : "info: ") + text);
    }};
};

// A sealed application folder labelled with the identifier, version and build.
std::filesystem::path makeApp(const std::filesystem::path &app,
                              std::map<std::string, std::string> info
                              = {{"CFBundleIdentifier", "local.roravazivav.devev"},
                                 {"CFBundleShortVersionString", "2.1"},
                                 {"CFBundleVersion", "52"}})
{
    writeFile(app / "Contents/Info.plist", plist::write(info));
    writeFile(app / "Contents/MacOS/DEVEV", noise(4000));
    ::chmod((app / "Contents/MacOS/DEVEV").c_str(), 0755);
    writeFile(app / "Contents/Resources/AboutClick.gif", noise(100));
    // Sealing comes last because the seal has to match the finished files; the changed executable
    // row further down relies on a later write breaking it. This is an EXPECT because the ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_TRUE(BundleSeal::seal(app));
    return app;
}

// Replaces the sample's size and hash with those of the file as it is now, so the image must be
// written first. The hash is dereferenced unchecked, which makes a readable file a precondition.
UpdateManifest manifestFor(const std::filesystem::path &image)
{
    UpdateManifest manifest = testing::sampleManifest();
    manifest.size = static_cast<std::int64_t>(std::filesystem::file_size(image));
    manifest.sha256 = *UpdateRules::sha256Hex(image);
    return manifest;
}

TEST(UpdateInstaller, VerifyDownload)
{
    TempFolder folder;
    const auto image = folder / "DEVEV-2.1-52.dmg";
    const std::string content = noise(3000);
    struct Row
    {
        const char *name;
        std::function<void(UpdateManifest &)> change;
        std::optional<UpdateError> error;
        std::string logged;
    };
    // The wrong digest swaps the first character for another hex digit, so length and alphabet
    // stay valid and only the value differs. The wrong size asks for 3001 bytes of a 3000-byte
    // file while the hash still fits, which leaves the size as the one reason to refuse.
    const std::vector<Row> rows = {
        {"matches", [](auto &) {}, std::nullopt, "info: download matches the signed size and hash"},
        {"upper-case digest", [](auto &m) { m.sha256 = testing::upper(m.sha256); }, std::nullopt,
         "info: download matches the signed size and hash"},
        {"wrong digest", [](auto &m) { m.sha256[0] = m.sha256[0] == '0' ? '1' : '0'; },
         UpdateError::verification("sha256"), "error: download hash mismatch"},
        {"wrong size", [](auto &m) { m.size += 1; }, UpdateError::verification("size"),
         "error: download size mismatch"},
    };
    for (const Row &row : rows) {
        // Written anew for each row, since a refused image is deleted by the check.
        writeFile(image, content);
        UpdateManifest manifest = manifestFor(image);
        row.change(manifest);
        RecordedLog recorded;
        const auto result = Installer::verifyDownload(image, manifest, recorded.log);
        EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), row.error) << row.name;
        EXPECT_EQ(std::filesystem::exists(image), !row.error) << row.name;
        EXPECT_EQ(recorded.lines, std::vector<std::string>{row.logged}) << row.name;
    }
    // A file that does not exist is reported as a size error, not as an error of its own.
    RecordedLog recorded;
    EXPECT_EQ(
        Installer::verifyDownload(folder / "gone.dmg", testing::sampleManifest(), recorded.log)
            .error(),
        UpdateError::verification("size"));
}

// The listing covers the whole Updates folder, so a mount point left in it would fail the test as
// surely as a missing file. The seal check shows that the contents survived the copying.
TEST(UpdateInstaller, StageCopiesTheBundleOutOfTheImageAndDetaches)
{
    TempFolder folder;
    const auto app = makeApp(folder / "src/DEVEV.app");
    ASSERT_TRUE(DiskImage::create(app, folder / "good.dmg"));
    RecordedLog recorded;
    const auto staged = Installer::stage(folder / "good.dmg", folder / "Updates/staging-1",
                                         folder / "Updates", recorded.log);
    ASSERT_TRUE(staged) << staged.error().detail;
    EXPECT_EQ(*staged, folder / "Updates/staging-1/DEVEV.app");
    EXPECT_TRUE(BundleSeal::verify(*staged));
    EXPECT_EQ(
        listTree(folder / "Updates"),
        (std::vector<std::string>{
            "staging-1", "staging-1/DEVEV.app", "staging-1/DEVEV.app/Contents",
            "staging-1/DEVEV.app/Contents/Info.plist", "staging-1/DEVEV.app/Contents/MacOS",
            "staging-1/DEVEV.app/Contents/MacOS/DEVEV", "staging-1/DEVEV.app/Contents/Resources",
            "staging-1/DEVEV.app/Contents/Resources/AboutClick.gif",
            "staging-1/DEVEV.app/Contents/_CodeSignature",
            "staging-1/DEVEV.app/Contents/_CodeSignature/"
            "CodeResources"}));
    struct stat status;
    ::stat((folder / "Updates/staging-1").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(recorded.lines, std::vector<std::string>{"info: staged the new bundle"});
}

TEST(UpdateInstaller, StageFailures)
{
    TempFolder folder;
    const auto other = makeApp(folder / "src/Other.app");
    ASSERT_TRUE(DiskImage::create(other, folder / "other.dmg"));
    writeFile(folder / "broken.dmg", noise(500));
    const std::vector<std::tuple<const char *, std::string, UpdateError>> rows = {
        {"no DEVEV.app", "other.dmg", UpdateError::verification("no DEVEV.app in the image")},
        {"not an image", "broken.dmg", UpdateError::install("mount")},
        {"missing image", "missing.dmg", UpdateError::install("mount")},
    };
    for (const auto &[name, image, error] : rows) {
        RecordedLog recorded;
        const auto staged = Installer::stage(folder / image, folder / "Updates/staging-2",
                                             folder / "Updates", recorded.log);
        ASSERT_FALSE(staged) << name;
        EXPECT_EQ(staged.error(), error) << name;
        // An empty listing means that neither the staging folder nor a mount point survives a
        // failure, even when the image had already been mounted.
        EXPECT_TRUE(listTree(folder / "Updates").empty()) << name << ": mount point left behind";
    }
}

TEST(UpdateInstaller, VerifyStagedBundle)
{
    using Change = std::function<void(const std::filesystem::path &)>;
    // Seals again after changing the labels, so the seal is valid and a refusal must come from the
    // labels themselves. The map is captured by value because the returned function runs after
    // relabel has returned.
    const auto relabel = [](std::map<std::string, std::string> info) {
        return [info](const std::filesystem::path &app) {
            writeFile(app / "Contents/Info.plist", plist::write(info));
            ASSERT_TRUE(BundleSeal::seal(app));
        };
    };
    const std::string id = "local.roravazivav.devev";
    struct Row
    {
        const char *name;
        Change change;
        std::optional<UpdateError> error;
        std::string logged;
    };
    // The other identifier differs in letter case alone, so the comparison is case-sensitive.
    // Build 052 is refused although it equals 52 as a number, and a missing build counts as a
    // version mismatch. The two plist rows break the seal too, yet the plist error is the one
    // returned. The changed executable keeps its labels, so it gets through to the codesign check.
    const std::vector<Row> rows = {
        {"verified", [](const auto &) {}, std::nullopt,
         "info: staged bundle verified (id, version 52, codesign)"},
        {"no plist", [](const auto &app) { std::filesystem::remove(app / "Contents/Info.plist"); },
         UpdateError::verification("no Info.plist"), ""},
        {"binary plist",
         [](const auto &app) { writeFile(app / "Contents/Info.plist", "bplist00"); },
         UpdateError::verification("no Info.plist"), ""},
        {"other id",
         relabel({{"CFBundleIdentifier", "local.roravazivav.DEVEV"},
                  {"CFBundleShortVersionString", "2.1"},
                  {"CFBundleVersion", "52"}}),
         UpdateError::verification("bundle id"), "error: staged bundle id mismatch"},
        {"no build", relabel({{"CFBundleIdentifier", id}, {"CFBundleShortVersionString", "2.1"}}),
         UpdateError::verification("version"), "error: staged version mismatch"},
        {"build with leading zero",
         relabel({{"CFBundleIdentifier", id},
                  {"CFBundleShortVersionString", "2.1"},
                  {"CFBundleVersion", "052"}}),
         UpdateError::verification("version"), "error: staged version mismatch"},
        {"other version",
         relabel({{"CFBundleIdentifier", id},
                  {"CFBundleShortVersionString", "2.2"},
                  {"CFBundleVersion", "52"}}),
         UpdateError::verification("version"), "error: staged version mismatch"},
        {"changed executable",
         [](const auto &app) { writeFile(app / "Contents/MacOS/DEVEV", "evil"); },
         UpdateError::verification("codesign"), "error: staged codesign check failed"},
    };
    for (const Row &row : rows) {
        TempFolder folder;
        const auto app = makeApp(folder / "DEVEV.app");
        row.change(app);
        RecordedLog recorded;
        const auto result
            = Installer::verifyStagedBundle(app, testing::sampleManifest(), id, recorded.log);
        EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), row.error) << row.name;
        EXPECT_EQ(recorded.lines, row.logged.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{row.logged})
            << row.name;
    }
}

TEST(UpdateInstaller, InstallTarget)
{
    const auto writableExcept = [](std::string path) {
        return [path](const std::string &asked) { return asked != path; };
    };
    using Target = Installer::InstallTarget;
    // The translocated path is writable and ends in .app, so its location alone rules it out. The
    // last two rows show that both the enclosing folder and the bundle itself must be writable for
    // an install in place.
    const std::vector<std::tuple<std::string, Installer::WritableTest, Target>> rows = {
        {"/private/var/folders/x/AppTranslocation/y/DEVEV.app", writableExcept(""),
         Target::manual("translocated")},
        {"/home/me/bin", writableExcept(""), Target::manual("not a bundle")},
        {"/home/me/DEVEV.app", writableExcept(""), Target::inPlace()},
        {"/home/me/DEVEV.app", writableExcept("/home/me"), Target::manual("not writable")},
        {"/home/me/DEVEV.app", writableExcept("/home/me/DEVEV.app"),
         Target::manual("not writable")},
    };
    for (const auto &[path, writable, expected] : rows)
        EXPECT_EQ(Installer::installTarget(path, writable), expected) << path;
}

TEST(UpdateInstaller, StageSiblingChecksSpaceAndTidiesStaleCopies)
{
    TempFolder folder;
    const auto staged = makeApp(folder / "staging/DEVEV.app");
    const auto apps = folder / "Apps";
    const std::string appPath = (apps / "DEVEV.app").string();
    std::filesystem::create_directories(apps / "DEVEV.app");
    std::filesystem::create_directories(apps / ".DEVEV-update-OLD.app");
    std::filesystem::create_directories(apps / ".DEVEV-previous-50-OLD.app");
    // Staging asks for room for two bundles. The test takes that limit from the staged copy and
    // tries needed - 1, which is refused, and exactly needed, which is enough.
    const std::int64_t needed = 2 * Installer::bundleSize(staged);
    ASSERT_GT(needed, 0);

    RecordedLog tooSmall;
    EXPECT_EQ(Installer::stageSibling(staged, appPath, needed - 1, tooSmall.log).error(),
              UpdateError::install("space"));
    EXPECT_EQ(tooSmall.lines, std::vector<std::string>{"error: not enough space next to the app: "
                                                       + std::to_string(needed - 1) + " < "
                                                       + std::to_string(needed)});

    // The second round passes no figure for the free space, which must not stop the staging. It
    // also runs with the first round's copy still in place.
    for (std::optional<std::int64_t> free :
         {std::optional(needed), std::optional<std::int64_t>()}) {
        RecordedLog recorded;
        const auto sibling = Installer::stageSibling(staged, appPath, free, recorded.log);
        ASSERT_TRUE(sibling);
        EXPECT_EQ(sibling->parent_path(), apps);
        EXPECT_TRUE(sibling->filename().string().starts_with(".DEVEV-update-"));
        // The prefix and suffix are 18 characters together and 36 go between them, which makes 54
        // in all.
        EXPECT_EQ(sibling->filename().string().size(),
                  std::string(".DEVEV-update-.app").size() + 36);
        EXPECT_TRUE(BundleSeal::verify(*sibling));
        // The earlier copy is stale now and goes at the next staging; previous versions stay.
        const auto names = listTree(apps);
        // The listing goes into subfolders, but the entries inside a copy do not end in .app, so
        // this counts whole bundles. The first round must drop the OLD copy and the second round
        // the copy made by the first.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string &n) {
                                    return n.starts_with(".DEVEV-update-") && n.ends_with(".app");
                                }),
                  1);
        EXPECT_TRUE(std::filesystem::exists(apps / ".DEVEV-previous-50-OLD.app"));
        EXPECT_TRUE(std::filesystem::exists(apps / "DEVEV.app"));
    }
}

TEST(UpdateInstaller, RunCollectsStatusAndOutput)
{
    const auto missing = Installer::run("/nonexistent/tool", {});
    EXPECT_EQ(missing.status, -1);
    EXPECT_EQ(missing.output, "");

    const auto both = Installer::run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(both.status, 3);
    EXPECT_EQ(both.output, "out\nerr\n");

    // 300000 bytes are more than a pipe usually holds, so this hangs or falls short if the output
    // is read only after the tool has exited.
    const auto large = Installer::run("/bin/sh", {"-c", "head -c 300000 /dev/zero"});
    EXPECT_EQ(large.status, 0);
    EXPECT_EQ(large.output.size(), 300000u);

    // A tool that does not finish in time is stopped, with whatever it started, and fails.
    const auto hung
        = Installer::run("/bin/sh", {"-c", "sleep 30 & sleep 30"}, std::chrono::milliseconds(100));
    EXPECT_EQ(hung.status, -1);
}

} // namespace
} // namespace devev
