/*
 * Checks where the desktop platform puts things when UpdateEnvironment::live is built from the
 * process environment. HOME and XDG_DATA_HOME point into a temporary directory, so the trash the
 * test fills is its own.
 */
#include "update/DesktopUpdatePlatform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include <QTemporaryDir>

namespace devev {
namespace {

TEST(DesktopUpdatePlatform, PreviousCopiesGoToTheFreedesktopTrashUnderTheirBuildName)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::filesystem::path root = home.path().toStdString();
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::unsetenv("DEVEV_DATA_DIR");

    BundleInfo bundle;
    bundle.bundlePath = (root / "Apps/DEVEV.app").string();
    bundle.isBundle = true;
    bundle.info = {{"CFBundleIdentifier", "local.roravazivav.devev"}, {"CFBundleVersion", "52"}};
    std::ostringstream errors;
    // Must come after the variables are set above, because the paths checked below are derived
    // from this snapshot.
    const EnvironmentMap env = processEnvironment();
    const UpdateEnvironment update
        = UpdateEnvironment::live({"DEVEV"}, env, bundle, desktopUpdatePlatform(env), errors);
    EXPECT_EQ(update.trashDirectory, root / "data/Trash");
    EXPECT_EQ(update.updatesDirectory.parent_path().filename(), "DEVEV");

    // The 51 in this name, not the bundle's own 52, has to turn up in the trashed name "DEVEV
    // build 51.app".
    const auto previous = root / "Apps/.DEVEV-previous-51-0C6F.app";
    std::filesystem::create_directories(previous / "Contents");
    std::ofstream(previous / "Contents/Info.plist") << "plist";
    const auto moved = update.trashItem(previous);
    ASSERT_TRUE(moved) << moved.error().detail;
    EXPECT_FALSE(std::filesystem::exists(previous));
    EXPECT_TRUE(
        std::filesystem::exists(root / "data/Trash/files/DEVEV build 51.app/Contents/Info.plist"));
    // A freedesktop trash keeps two entries per item: the item under files and a record of the
    // same name plus .trashinfo under info.
    EXPECT_TRUE(std::filesystem::exists(root / "data/Trash/info/DEVEV build 51.app.trashinfo"));
}

} // namespace
} // namespace devev
