#pragma once

#include "support/Expected.h"
#include "update/UpdateError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace devev {

namespace platform {
class HttpSession;
}

// Fetches the update manifest. The completion runs exactly once, on any thread.
class UpdateFetching
{
public:
    using Completion = std::function<void(Expected<std::string, UpdateError>)>;
    virtual ~UpdateFetching() = default;
    virtual void fetch(const std::string &address, Completion completion) = 0;
};

// Downloads the disk image to a file. The completion runs exactly once per download, on any
// thread, with the destination (the file is there) or the failure. A download never grows past
// `sizeLimit` bytes when one is given: it stops and fails as soon as it would.
class UpdateDownloading
{
public:
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(Expected<std::filesystem::path, UpdateError>)>;
    virtual ~UpdateDownloading() = default;
    virtual void download(const std::string &address, const std::filesystem::path &destination,
                          std::optional<std::int64_t> sizeLimit, Progress progress,
                          Completion completion)
        = 0;
    // Stops the running download; its completion still comes, once, with the cancellation.
    virtual void cancel() { }
};

// The settings both network classes share: which addresses they take, and (for tests serving
// HTTPS themselves) the certificates to trust instead of the system's.
struct UpdateNetworkOptions
{
    // Admits "file" addresses (test mode only).
    bool allowFile = false;
    std::optional<std::string> trustedCertificatesFile;
};

// The local path a "file" address names, or nothing when it is no such address.
std::optional<std::filesystem::path> filePathOfAddress(const std::string &address);

// Over HTTPS: https only (redirects too), certificates verified, nothing kept between fetches,
// 15 s for the whole fetch, a body of at most 262,143 bytes (a longer one is cut off while it
// streams in). A "file" address is read whole, without the limit, when admitted (a
// regular file only, of at most 64 MiB).
class UpdateFetcher final : public UpdateFetching
{
public:
    static constexpr std::int64_t maximumBodyBytes = 0x3FFFF;
    static constexpr double timeLimitSeconds = 15;

    explicit UpdateFetcher(UpdateNetworkOptions options);
    void fetch(const std::string &address, Completion completion) override;

private:
    UpdateNetworkOptions options_;
};

// Over HTTPS as above, 30 s without data or 30 minutes in all at most, streamed to a partial file
// beside the destination and moved into place when the whole reply has arrived with status 200.
// One download at a time.
class UpdateDownloader final : public UpdateDownloading
{
public:
    static constexpr double waitLimitSeconds = 30;
    static constexpr double timeLimitSeconds = 1800;

    explicit UpdateDownloader(UpdateNetworkOptions options);
    ~UpdateDownloader() override;
    void download(const std::string &address, const std::filesystem::path &destination,
                  std::optional<std::int64_t> sizeLimit, Progress progress,
                  Completion completion) override;
    void cancel() override;

    struct Run;

private:
    UpdateNetworkOptions options_;
    std::mutex mutex_;
    std::shared_ptr<Run> run_;
    std::unique_ptr<platform::HttpSession> session_;
};

} // namespace devev
