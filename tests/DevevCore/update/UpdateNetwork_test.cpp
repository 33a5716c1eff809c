/*
 * Runs the update fetcher and downloader against an HTTPS test server and checks their results,
 * progress values and the files they leave behind. Most tests build a Served, register a reply per
 * path, and hand its options to the object under test. Replies come back through callbacks, which
 * Awaited collects under a lock; fetchOnce and downloadOnce wrap that wait so a test can read the
 * outcome like a return value. Served has to outlive the object using its options, which is why it
 * is declared first in each test that has one.
 */
#include "testsupport/net/TestHttpsServer.h"
#include "update/UpdateNetwork.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace devev;
using namespace devev::testing;
using namespace std::chrono_literals;

namespace {

const TestCertificate &certificate()
{
    // Made on the first call and shared from then on: the server's certificate and the ca.pem
    // written for the client must be the same one, or the TLS handshake would fail.
    static const TestCertificate made = TestCertificate::make();
    return made;
}

// A server and the options that trust it.
struct Served
{
    // Declared first, so it exists when the constructor writes ca.pem and is destroyed after the
    // server and the options that name a path in it.
    TemporaryFolder folder;
    TestHttpsServer server{certificate()};
    UpdateNetworkOptions options;

    Served()
    {
        options.trustedCertificatesFile
            = folder.write("ca.pem", certificate().certificatePem).string();
    }
};

// Waits for a callback that may come on any thread, and keeps counting a moment longer so that a
// second call would be seen.
template<typename Result>
struct Awaited
{
    // Guards results, because add may run on a network thread while the test thread is in wait.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Result> results;

    void add(Result result)
    {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        arrived.notify_all();
    }
    // Waits up to 10 s for a first result, then up to 50 ms for a second. A timeout is not an
    // error here: the vector comes back empty, so callers must check its size before using
    // front(). A normal call with one result always spends the full 50 ms.
    std::vector<Result> wait()
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 10s, [&] { return !results.empty(); });
        arrived.wait_for(lock, 50ms, [&] { return results.size() > 1; });
        return results;
    }
};

using FetchResult = Expected<std::string, UpdateError>;
using DownloadResult = Expected<std::filesystem::path, UpdateError>;

FetchResult fetchOnce(UpdateFetching &fetcher, const std::string &address)
{
    // The callback holds its own share of this object, so a reply that arrives after the wait has
    // given up still writes to live memory.
    auto awaited = std::make_shared<Awaited<FetchResult>>();
    fetcher.fetch(address, [awaited](FetchResult result) { awaited->add(std::move(result)); });
    auto results = awaited->wait();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void. With no result the test is marked failed here and a stand-alone "nothing"
    // error is returned instead of reading an empty vector.
    EXPECT_EQ(results.size(), 1u) << address;
    return results.empty() ? FetchResult(Unexpected(UpdateError::network("nothing")))
                           : results.front();
}

struct Downloaded
{
    // Kept as a list so that tests can check that exactly one completion came.
    std::vector<DownloadResult> completions;
    std::vector<double> progress;
};

Downloaded downloadOnce(UpdateDownloading &downloader, const std::string &address,
                        const std::filesystem::path &to, std::optional<std::int64_t> limit = {})
{
    // Completions, progress values and the progress lock are all shared with the callbacks, for
    // the same lifetime reason as in fetchOnce.
    auto awaited = std::make_shared<Awaited<DownloadResult>>();
    auto progress = std::make_shared<std::vector<double>>();
    auto progressMutex = std::make_shared<std::mutex>();
    downloader.download(
        address, to, limit,
        [progress, progressMutex](double fraction) {
            std::lock_guard lock(*progressMutex);
            progress->push_back(fraction);
        },
        [awaited](DownloadResult result) { awaited->add(std::move(result)); });
    Downloaded result;
    result.completions = awaited->wait();
    // The completion has been waited for, but the progress list has its own lock, so the copy is
    // taken under it in case a progress call is still running.
    std::lock_guard lock(*progressMutex);
    result.progress = *progress;
    return result;
}

std::string readAll(const std::filesystem::path &path)
{
    // A file that can't be opened reads as an empty string, so a comparison with non-empty content
    // also proves that the file exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string upperScheme(std::string address)
{
    // Swaps the first five characters, so the address must begin with "https". It is used to show
    // that the scheme is matched without regard to case.
    return address.replace(0, 5, "HTTPS");
}

} // namespace

TEST(UpdateFetcher, RepliesAndTheirResults)
{
    Served served;
    // The largest body accepted is 262,143 bytes; one more byte, 262,144, is refused whether or
    // not the server announces the length.
    const std::string atLimit(262'143, 'x');
    const std::string overLimit(262'144, 'x');
    struct Row
    {
        const char *name;
        Reply reply;
        std::optional<std::string> body; // nothing: "bad response"
    };
    // Same host, port and path as the working redirect target, so the scheme alone decides that
    // this redirect is refused.
    const std::string toHttp = served.server.url("/body").replace(0, 5, "http");
    std::vector<Row> rows = {
        {"plain", Reply::with(200, "{\"a\":1}"), "{\"a\":1}"},
        {"at the limit", Reply::with(200, atLimit), atLimit},
        {"one byte over", Reply::with(200, overLimit), std::nullopt},
        {"over, without a length", Reply::with(200, overLimit).withoutLength(), std::nullopt},
        {"not found", Reply::with(404, "missing"), std::nullopt},
        {"not modified", Reply::with(304), std::nullopt},
        {"empty", Reply::with(200, ""), std::nullopt},
        {"redirect to https", Reply::with(302).header("Location", "/body"), "the body"},
        {"redirect to http", Reply::with(301).header("Location", toHttp), std::nullopt},
    };
    served.server.route("/body", Reply::with(200, "the body"));
    UpdateFetcher fetcher(served.options);
    int index = 0;
    for (auto &row : rows) {
        // Each row gets its own path, /row0, /row1 and so on, so one fetcher can serve the whole
        // table without replies being mixed up.
        const std::string target = "/row" + std::to_string(index++);
        served.server.route(target, row.reply);
        const auto result = fetchOnce(fetcher, upperScheme(served.server.url(target)));
        if (row.body) {
            // Stops the test before *result is read on a failure. The streamed message, including
            // error(), is evaluated only when the assertion fails.
            ASSERT_TRUE(result.hasValue()) << row.name << ": " << result.error().detail;
            EXPECT_EQ(*result, *row.body) << row.name;
        } else {
            ASSERT_FALSE(result.hasValue()) << row.name;
            // Wrong status, empty body, oversized body and refused redirect all end in this one
            // error, so a caller can't tell them apart.
            EXPECT_EQ(result.error(), UpdateError::network("bad response")) << row.name;
        }
    }
}

TEST(UpdateFetcher, RefusedAddressesAndFiles)
{
    Served served;
    served.server.route("/m", Reply::with(200, "x"));
    // Larger than the 262,143 bytes allowed over the network, so reading it whole later shows that
    // files are not held to that limit.
    const std::string big(300'000, 'y');
    const auto file = served.folder.write("manifest.json", big);

    UpdateFetcher strict(served.options);
    // Plain http, another scheme, no scheme at all, and a file address while allowFile is unset
    // must each be refused by the address alone.
    for (const std::string &address :
         {served.server.url("/m").replace(0, 5, "http"), std::string("ftp://127.0.0.1/m"),
          std::string("/plain/path"), "file://" + file.string()}) {
        const auto result = fetchOnce(strict, address);
        ASSERT_FALSE(result.hasValue()) << address;
        EXPECT_EQ(result.error().kind, UpdateError::Kind::notAllowedURL) << address;
    }
    // The http address points at this very server, so an empty request list shows that the
    // refusals came without a request being served.
    EXPECT_TRUE(served.server.requests().empty());

    // Changes a copy, leaving served.options in its strict form.
    auto options = served.options;
    options.allowFile = true;
    UpdateFetcher testMode(options);
    // A file in test mode is read whole, past the network's limit.
    const auto whole = fetchOnce(testMode, "file://" + file.string());
    ASSERT_TRUE(whole.hasValue());
    EXPECT_EQ(*whole, big);
    const auto missing = fetchOnce(testMode, "file://" + (served.folder.path() / "none").string());
    ASSERT_FALSE(missing.hasValue());
    // The address itself is allowed now, so a missing file is reported as a file error and not as
    // notAllowedURL.
    EXPECT_EQ(missing.error().kind, UpdateError::Kind::file);
}

TEST(UpdateDownloader, DownloadsWithProgressAndReplacesTheDestination)
{
    Served served;
    const std::string image(200'000, 'i');
    served.server.route("/image", Reply::with(200, image));
    served.server.route("/unannounced", Reply::with(200, image).withoutLength());
    UpdateDownloader downloader(served.options);
    // The destination already exists with other content, so the download has to replace it, not
    // append to it or refuse.
    const auto destination = served.folder.write("DEVEV-2.1-52.dmg", "old content");

    // The limit equals the body's 200,000 bytes: a size exactly at the limit passes.
    const auto announced = downloadOnce(downloader, upperScheme(served.server.url("/image")),
                                        destination, image.size());
    ASSERT_EQ(announced.completions.size(), 1u);
    ASSERT_TRUE(announced.completions.front().hasValue());
    EXPECT_EQ(*announced.completions.front(), destination);
    EXPECT_EQ(readAll(destination), image);
    ASSERT_FALSE(announced.progress.empty());
    EXPECT_DOUBLE_EQ(announced.progress.back(), 1.0);
    // Fractions are checked in order of arrival: none above 1.0 and none below the one before it.
    // Equal neighbours are allowed.
    for (std::size_t i = 0; i < announced.progress.size(); ++i) {
        EXPECT_LE(announced.progress[i], 1.0);
        if (i > 0) {
            EXPECT_GE(announced.progress[i], announced.progress[i - 1]);
        }
    }

    // Both routes send the same image, so without this removal the content check below could pass
    // on the first download's file.
    std::filesystem::remove(destination);
    const auto unannounced
        = downloadOnce(downloader, served.server.url("/unannounced"), destination);
    ASSERT_EQ(unannounced.completions.size(), 1u);
    ASSERT_TRUE(unannounced.completions.front().hasValue());
    EXPECT_EQ(readAll(destination), image);
    // With no announced length there is no total to divide by, so the progress callback is not
    // called even though the download succeeds.
    EXPECT_TRUE(unannounced.progress.empty());
    EXPECT_FALSE(std::filesystem::exists(destination.string() + ".partial"));
}

TEST(UpdateDownloader, FailuresLeaveNoFile)
{
    Served served;
    const std::string image(50'000, 'i');
    const std::string toHttp = served.server.url("/image").replace(0, 5, "http");
    served.server.route("/image", Reply::with(200, image));
    served.server.route("/unannounced", Reply::with(200, image).withoutLength());
    served.server.route("/to-http", Reply::with(301).header("Location", toHttp));
    UpdateDownloader downloader(served.options);
    // Nothing is written here beforehand, so any file found at this path or at its ".partial"
    // neighbour was left by a failed download.
    const auto destination = served.folder.path() / "DEVEV-2.1-52.dmg";
    struct Row
    {
        const char *name;
        std::string target;
        std::optional<std::int64_t> limit;
        UpdateError error;
    };
    // The limit 49,999 is one below the 50,000-byte image, the smallest overrun possible.
    // Redirects to http are reported with their own status, HTTP 301, because the downloader does
    // not follow them. The rows without a limit fail on status alone.
    const std::vector<Row> rows = {
        {"not found", "/missing", {}, UpdateError::network("HTTP 404")},
        {"redirect to http", "/to-http", {}, UpdateError::network("HTTP 301")},
        // The announced length alone is past the signed size: stopped before a byte is written.
        {"announced past the size", "/image", 49'999, UpdateError::verification("size")},
        // No length announced: stopped as soon as the bytes would pass the signed size.
        {"streamed past the size", "/unannounced", 1'000, UpdateError::verification("size")},
    };
    // One downloader runs all the rows, so a failure must also leave it able to start the next
    // download.
    for (const auto &row : rows) {
        const auto result
            = downloadOnce(downloader, served.server.url(row.target), destination, row.limit);
        ASSERT_EQ(result.completions.size(), 1u) << row.name;
        ASSERT_FALSE(result.completions.front().hasValue()) << row.name;
        EXPECT_EQ(result.completions.front().error(), row.error) << row.name;
        EXPECT_FALSE(std::filesystem::exists(destination)) << row.name;
        EXPECT_FALSE(std::filesystem::exists(destination.string() + ".partial")) << row.name;
    }
}

TEST(UpdateDownloader, CancelGivesOneCompletion)
{
    Served served;
    // Sent slowly, so that the transfer is still running when cancel is called.
    served.server.route("/slow", Reply::with(200, std::string(2'000, 's')).trickling(5ms));
    UpdateDownloader downloader(served.options);
    const auto destination = served.folder.path() / "image.dmg";

    auto awaited = std::make_shared<Awaited<DownloadResult>>();
    auto firstProgress = std::make_shared<Awaited<double>>();
    downloader.download(
        served.server.url("/slow"), destination, {},
        [firstProgress](double fraction) { firstProgress->add(fraction); },
        [awaited](DownloadResult result) { awaited->add(std::move(result)); });
    // Waiting for a first progress value makes sure that cancel meets a download under way, not
    // one that has yet to receive any bytes.
    ASSERT_FALSE(firstProgress->wait().empty());
    downloader.cancel();
    const auto results = awaited->wait();
    // Both the cancel and the broken transfer could report an end; the extra 50 ms in wait would
    // reveal a second completion.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results.front().hasValue());
    EXPECT_EQ(results.front().error(), UpdateError::network("cancelled"));
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_FALSE(std::filesystem::exists(destination.string() + ".partial"));
}

TEST(UpdateDownloader, FileAddressesOnlyInTestMode)
{
    Served served;
    const auto source = served.folder.write("source.dmg", "the image");
    // Existing content in the destination lets the test show that a refused address leaves the old
    // file alone.
    const auto destination = served.folder.write("DEVEV-2.1-52.dmg", "stale");
    const std::string address = "file://" + source.string();

    UpdateDownloader strict(served.options);
    const auto refused = downloadOnce(strict, address, destination);
    ASSERT_EQ(refused.completions.size(), 1u);
    EXPECT_EQ(refused.completions.front().error().kind, UpdateError::Kind::notAllowedURL);
    const auto http
        = downloadOnce(strict, served.server.url("/x").replace(0, 5, "http"), destination);
    EXPECT_EQ(http.completions.front().error().kind, UpdateError::Kind::notAllowedURL);
    EXPECT_EQ(readAll(destination), "stale");

    auto options = served.options;
    options.allowFile = true;
    UpdateDownloader testMode(options);
    // Both callbacks run before the call returns.
    std::vector<double> progress;
    // These locals are captured by reference and have no lock, which works only because a file
    // download finishes inside the call. A network download needs the shared Awaited instead.
    std::vector<DownloadResult> completions;
    // "the image" is 9 bytes long, so the limit of 9 is met exactly, and the copy reports progress
    // once, as 1.0.
    testMode.download(
        address, destination, 9, [&](double f) { progress.push_back(f); },
        [&](DownloadResult r) { completions.push_back(std::move(r)); });
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_TRUE(completions.front().hasValue());
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_EQ(readAll(destination), "the image");

    completions.clear();
    // A limit of 8 is one byte short, so the size rule holds for files as well. The null progress
    // callback shows that progress is optional.
    testMode.download(address, destination, 8, nullptr,
                      [&](DownloadResult r) { completions.push_back(std::move(r)); });
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions.front().error(), UpdateError::verification("size"));
}

TEST(UpdateNetwork, FileAddressPaths)
{
    // Percent escapes are decoded, and the host may be empty or localhost. Another host, a broken
    // escape such as %zz, or a scheme other than file gives no path.
    EXPECT_EQ(filePathOfAddress("file:///tmp/a%20b.json"), std::filesystem::path("/tmp/a b.json"));
    EXPECT_EQ(filePathOfAddress("file://localhost/tmp/x"), std::filesystem::path("/tmp/x"));
    EXPECT_EQ(filePathOfAddress("FILE:///tmp/x"), std::filesystem::path("/tmp/x"));
    EXPECT_EQ(filePathOfAddress("file://elsewhere/tmp/x"), std::nullopt);
    EXPECT_EQ(filePathOfAddress("file:///tmp/%zz"), std::nullopt);
    EXPECT_EQ(filePathOfAddress("https://x/y"), std::nullopt);
}
