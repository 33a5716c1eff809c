/*
 * Tests application images, which are gzip-compressed ustar archives, in both directions. Archives
 * built in memory are unpacked with attachBytes, and images on disk go through create, attach and
 * detach. Results are judged by comparing folder listings, file contents and permission bits.
 * Rejected images must also leave the mount folder empty, so a failure may not leave a partly
 * unpacked application behind.
 */
#include "UpdateTestSupport.h"
#include "update/DiskImage.h"
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace devev {
namespace {

using testing::listTree;
using testing::noise;
using testing::TarBuilder;
using testing::TempFolder;

// Uses lstat so that a link would report its own mode, and keeps the setuid, setgid and sticky
// bits so that a surviving 04755 cannot pass for 0755.
mode_t modeOf(const std::filesystem::path &path)
{
    struct stat status;
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(DiskImage, ExtractsFilesAndFoldersWithMaskedModes)
{
    TempFolder folder;
    const std::string executable = noise(3000, 7);
    // The modes are deliberately too wide. The setuid executable 04777 must come out as 0755, the
    // plain file 0666 as 0644, and the folder with the sticky bit 01700 as 0755.
    const std::string gz = TarBuilder()
                               .add("DEVEV.app/", '5', {}, 0777)
                               .add("DEVEV.app/Contents/MacOS/DEVEV", '0', executable, 04777)
                               .add("DEVEV.app/Contents/Info.plist", '0', noise(700), 0666)
                               .add("DEVEV.app/Contents/Resources/", '5', {}, 01700)
                               .gzip();
    const auto result = DiskImage::attachBytes(gz, folder.path());
    ASSERT_TRUE(result) << result.error().detail;
    // Counts archive entries, not paths on disk: four entries yield six paths, because Contents
    // and MacOS have no entry of their own and are created as parents.
    EXPECT_EQ(*result, 4u);
    EXPECT_EQ(listTree(folder.path()),
              (std::vector<std::string>{"DEVEV.app", "DEVEV.app/Contents",
                                        "DEVEV.app/Contents/Info.plist", "DEVEV.app/Contents/MacOS",
                                        "DEVEV.app/Contents/MacOS/DEVEV",
                                        "DEVEV.app/Contents/Resources"}));
    EXPECT_EQ(testing::readFile(folder / "DEVEV.app/Contents/MacOS/DEVEV"), executable);
    EXPECT_EQ(modeOf(folder / "DEVEV.app/Contents/MacOS/DEVEV"), 0755u);
    EXPECT_EQ(modeOf(folder / "DEVEV.app/Contents/Info.plist"), 0644u);
    EXPECT_EQ(modeOf(folder / "DEVEV.app/Contents/Resources"), 0755u);
    EXPECT_EQ(modeOf(folder / "DEVEV.app"), 0755u);
}

TEST(DiskImage, UnsafeImagesFailAndLeaveTheMountFolderEmpty)
{
    const std::string body = noise(2000);
    // Puts a valid file first, so that in the rows built on it the bad part comes after content
    // that could already have been unpacked.
    const auto safeStart = [&] { return TarBuilder().add("DEVEV.app/a", '0', body); };
    TarBuilder badChecksum = safeStart();
    // Set after the first entry was added, so the wrong checksum applies to the second header and
    // the first one stays valid.
    badChecksum.checksumSkew = 1;
    badChecksum.add("DEVEV.app/b", '0', body);
    std::string badMagic = safeStart().add("DEVEV.app/b", '0', body).tar();
    // The second header starts at 2560: 512 bytes for the first header plus the 2000-byte body
    // padded to 2048. The ustar magic sits 257 bytes into a header.
    std::memcpy(badMagic.data() + 2560 + 257, "xstar", 5);
    const std::string good = safeStart().gzip();
    // Eight MiB of zeros shrink to a few kilobytes, so the image is small while its expansion is
    // huge.
    const std::string bombBody(8 << 20, '\0');
    DiskImage::Limits fewEntries;
    fewEntries.maxEntries = 1;

    struct Row
    {
        const char *name;
        std::string image;
        DiskImage::Limits limits = {};
    };
    // Cutting 9 bytes removes the 8-byte gzip trailer and the last byte of compressed data. The
    // row with a file over a folder works because DEVEV.app/a has already made DEVEV.app a folder.
    const std::vector<Row> rows = {
        {"parent name", safeStart().add("../x", '0', body).gzip()},
        {"inner parent name", safeStart().add("DEVEV.app/../../x", '0', body).gzip()},
        {"absolute name", safeStart().add("/tmp/x", '0', body).gzip()},
        {"dot part", safeStart().add("DEVEV.app/./b", '0', body).gzip()},
        {"empty part", safeStart().add("DEVEV.app//b", '0', body).gzip()},
        {"symbolic link", safeStart().add("DEVEV.app/l", '2', {}, 0777, "/etc").gzip()},
        {"hard link", safeStart().add("DEVEV.app/h", '1', {}, 0644, "DEVEV.app/a").gzip()},
        {"character device", safeStart().add("DEVEV.app/d", '3').gzip()},
        {"block device", safeStart().add("DEVEV.app/d", '4').gzip()},
        {"fifo", safeStart().add("DEVEV.app/f", '6').gzip()},
        {"pax header", safeStart().add("DEVEV.app/x", 'x', "30 path=DEVEV.app/../../y\n").gzip()},
        {"duplicate", safeStart().add("DEVEV.app/a", '0', body).gzip()},
        {"file over a folder", safeStart().add("DEVEV.app", '0', body).gzip()},
        {"bad checksum", badChecksum.gzip()},
        {"not ustar", TarBuilder::compress(badMagic)},
        {"truncated gzip", good.substr(0, good.size() - 9)},
        {"cut inside the first header", good.substr(0, 40)},
        {"not gzip", safeStart().tar()},
        {"garbage after the gzip", good + "junk"},
        {"data after the archive", safeStart().gzip(std::string(512, 'x'))},
        {"bomb past the expansion cap", safeStart().add("DEVEV.app/big", '0', bombBody).gzip()},
        {"too many entries", safeStart().add("DEVEV.app/b", '0', body).gzip(), fewEntries},
        {"empty", ""},
    };
    for (const Row &row : rows) {
        TempFolder folder;
        const auto result = DiskImage::attachBytes(row.image, folder.path(), row.limits);
        EXPECT_FALSE(result) << row.name;
        EXPECT_TRUE(listTree(folder.path()).empty()) << row.name;
    }
}

TEST(DiskImage, ByteCapHoldsEvenForIncompressibleData)
{
    TempFolder folder;
    DiskImage::Limits small;
    // Either file fits on its own, but their 6000 bytes together pass the cap. Noise hardly
    // compresses, so a limit on the expansion ratio would not catch this.
    small.maxBytes = 4000;
    const auto result = DiskImage::attachBytes(
        TarBuilder().add("a", '0', noise(3000)).add("b", '0', noise(3000, 2)).gzip(), folder.path(),
        small);
    EXPECT_FALSE(result);
    EXPECT_TRUE(listTree(folder.path()).empty());
}

TEST(DiskImage, CreatedImagesExtractToTheSameTree)
{
    TempFolder folder;
    const auto app = folder / "src/DEVEV.app";
    testing::writeFile(app / "Contents/Info.plist", "plist");
    testing::writeFile(app / "Contents/MacOS/DEVEV", noise(5000));
    ::chmod((app / "Contents/MacOS/DEVEV").c_str(), 0755);
    // The name is longer than the 100-byte ustar name field, so it must be split at a slash
    // between the prefix and name fields. With DEVEV.app/Contents/Resources in front, the prefix
    // takes 119 bytes of its 155 and the name takes 94.
    const std::string longName = std::string(90, 'n') + "/" + std::string(90, 'm') + ".txt";
    testing::writeFile(app / "Contents/Resources" / longName, "long");
    ASSERT_TRUE(DiskImage::create(app, folder / "DEVEV-2.1-52.dmg"));

    std::filesystem::create_directory(folder / "mnt");
    const auto result = DiskImage::attach(folder / "DEVEV-2.1-52.dmg", folder / "mnt");
    ASSERT_TRUE(result) << result.error().detail;
    EXPECT_EQ(listTree(folder / "mnt"), listTree(folder / "src"));
    EXPECT_EQ(testing::readFile(folder / "mnt/DEVEV.app/Contents/MacOS/DEVEV"),
              testing::readFile(app / "Contents/MacOS/DEVEV"));
    EXPECT_EQ(modeOf(folder / "mnt/DEVEV.app/Contents/MacOS/DEVEV"), 0755u);

    // Added after the first image was made, so the same folder that was accepted before is now
    // refused because of the link.
    std::filesystem::create_symlink("/etc", app / "Contents/link");
    EXPECT_FALSE(DiskImage::create(app, folder / "linked.dmg"));

    // Detaching deletes the mount folder together with its content.
    DiskImage::detach(folder / "mnt");
    EXPECT_FALSE(std::filesystem::exists(folder / "mnt"));
}

TEST(DiskImage, ReadsUstarImagesMadeByTar)
{
    TempFolder folder;
    testing::writeFile(folder / "src/DEVEV.app/Contents/MacOS/DEVEV", noise(2000));
    ::chmod((folder / "src/DEVEV.app/Contents/MacOS/DEVEV").c_str(), 0700);
    // The format is forced because other tar formats may write headers that the reader rejects,
    // such as pax entries. The -C option makes the names start at DEVEV.app instead of at the
    // temporary folder.
    const auto made = UpdateInstaller::run("/bin/tar", {"--format=ustar", "-czf",
                                                        (folder / "made.dmg").string(), "-C",
                                                        (folder / "src").string(), "DEVEV.app"});
    if (made.status != 0)
        GTEST_SKIP() << "tar cannot make images here: " << made.output;
    std::filesystem::create_directory(folder / "mnt");
    const auto result = DiskImage::attach(folder / "made.dmg", folder / "mnt");
    ASSERT_TRUE(result) << result.error().detail;
    EXPECT_EQ(listTree(folder / "mnt"), listTree(folder / "src"));
    // The file went in as 0700 and comes out as 0755, so modes are set to a fixed value and not
    // merely masked, which would have left 0700.
    EXPECT_EQ(modeOf(folder / "mnt/DEVEV.app/Contents/MacOS/DEVEV"), 0755u);
}

} // namespace
} // namespace devev
