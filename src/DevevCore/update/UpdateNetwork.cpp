/*
 * Fetches the manifest into memory and downloads the disk image to disk, each by one of two
 * routes: directly from a local file when the options admit it, or through an HTTPS session. Local
 * routes and refused addresses run the completion before the call returns; HTTPS routes answer
 * from the session's callback. There, receiveBody judges the body piece by piece and stops the
 * transfer by returning false, leaving a note for the completion to read. A download keeps its
 * state in a Run shared by its callbacks and the downloader, and cancel() reaches it through that.
 */
#include "update/UpdateNetwork.h"

#include "platform/FileBytes.h"
#include "platform/HttpSession.h"
#include "support/Text.h"
#include "update/UpdateManifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace devev {

namespace {

bool isHttps(const std::string &address)
{
    return addressScheme(address) == std::optional<std::string>("https");
}

// A "file" feed of a test is read whole, without the limit of a fetched body, but never past a
// size no manifest comes near.
constexpr std::size_t largestFileBody = 64 * 1024 * 1024;

// Cancellation gets the same fixed text that a cancelled download reports, and an empty message is
// replaced, so that the error has some text.
UpdateError transportError(const platform::HttpTransportError &error)
{
    if (error.kind == platform::HttpFailure::cancelled)
        return UpdateError::network("cancelled");
    return UpdateError::network(error.message.empty() ? std::string("transport failure")
                                                      : error.message);
}

} // namespace

std::optional<std::filesystem::path> filePathOfAddress(const std::string &address)
{
    if (addressScheme(address) != std::optional<std::string>("file"))
        return std::nullopt;
    std::string rest = address.substr(5); // after "file:"
    if (rest.rfind("//", 0) == 0) {
        rest.erase(0, 2);
        const auto slash = rest.find('/');
        if (slash == std::string::npos)
            return std::nullopt;
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        rest.erase(0, slash);
    }
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    // The query and fragment are cut off before decoding, so an escaped "%3F" or "%23" stays part
    // of the file name.
    const std::optional<std::string> path
        = text::percentDecoded(rest.substr(0, rest.find_first_of("?#")));
    if (!path)
        return std::nullopt;
    return std::filesystem::path(*path);
}

// --- Fetching ---

UpdateFetcher::UpdateFetcher(UpdateNetworkOptions options)
    : options_(std::move(options))
{ }

void UpdateFetcher::fetch(const std::string &address, Completion completion)
{
    if (const auto file = filePathOfAddress(address)) {
        if (!options_.allowFile)
            return completion(fail(UpdateError::notAllowedURL()));
        auto bytes = platform::readFileBytes(*file, largestFileBody);
        if (!bytes)
            return completion(fail(UpdateError::file("could not read " + file->string())));
        return completion(std::move(*bytes));
    }
    // A "file" address that filePathOfAddress could not turn into a path is refused here too.
    if (!isHttps(address))
        return completion(fail(UpdateError::notAllowedURL()));

    platform::HttpSession::Configuration configuration;
    configuration.requestTimeout = timeLimitSeconds;
    configuration.resourceTimeout = timeLimitSeconds;
    configuration.trustedCertificatesFile = options_.trustedCertificatesFile;
    // The completion given to get() captures this holder, which keeps the session alive after this
    // function returns. Moving the session out of it later breaks the circle between the two.
    auto session = std::make_shared<std::unique_ptr<platform::HttpSession>>(
        std::make_unique<platform::HttpSession>(configuration));

    // The body is collected here so that an oversized one is cut off as it streams in, not after
    // it has all been held in memory.
    struct Body
    {
        std::string bytes;
        bool tooLong = false;
    };
    auto body = std::make_shared<Body>();
    platform::HttpRequest request;
    request.url = address;
    request.timeoutInterval = timeLimitSeconds;
    platform::HttpReceiving receiving;
    receiving.refusedRedirectIsResponse = true;
    receiving.receiveBody = [body](std::string_view piece, std::int64_t) {
        // The sum is tested before anything is appended: with 262,000 bytes held, a piece of 143
        // still fits and one of 144 stops the transfer.
        if (static_cast<std::int64_t>(body->bytes.size() + piece.size()) > maximumBodyBytes) {
            body->tooLong = true;
            return false;
        }
        body->bytes.append(piece);
        return true;
    };
    (*session)->get(
        std::move(request), std::move(receiving),
        [session, body, completion = std::move(completion)](platform::HttpResult result) mutable {
            // The session ends with this fetch; from its own thread it lets go of itself safely.
            auto ending = std::move(*session);
            // The flag is read before the result, because a transfer that receiveBody stopped may
            // also come back as a transport error.
            if (body->tooLong)
                return completion(fail(UpdateError::network("bad response")));
            if (!result)
                return completion(fail(transportError(result.error())));
            // An empty reply is no manifest at all: a failed check, not an unverifiable manifest.
            if (result->status != 200 || body->bytes.empty())
                return completion(fail(UpdateError::network("bad response")));
            completion(std::move(body->bytes));
        });
}

// --- Downloading ---

struct UpdateDownloader::Run
{
    // Guards only what cancel() and the callbacks may reach from different threads. The other
    // fields are filled before the transfer starts and then used by the session's callbacks alone.
    std::mutex mutex;
    Completion completion; // guarded by mutex; taken when called
    Progress progress;
    std::filesystem::path destination;
    std::filesystem::path partial;
    std::optional<std::int64_t> sizeLimit;
    std::FILE *file = nullptr;
    std::int64_t written = 0;
    bool cancelled = false; // guarded by mutex
    // Set just before receiveBody stops the transfer, as writeError is, so that the completion can
    // tell these stops from a transport failure.
    bool overLimit = false;
    std::string writeError;

    // Takes the completion out under the lock, so a second call finds none and does nothing. It is
    // called after the lock is released, because a completion that calls cancel() would otherwise
    // wait for this same mutex.
    void finish(Expected<std::filesystem::path, UpdateError> result)
    {
        Completion taken;
        {
            std::lock_guard lock(mutex);
            taken = std::move(completion);
            completion = nullptr;
        }
        if (taken)
            taken(std::move(result));
    }
    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

UpdateDownloader::UpdateDownloader(UpdateNetworkOptions options)
    : options_(std::move(options))
{ }

UpdateDownloader::~UpdateDownloader()
{
    cancel();
}

void UpdateDownloader::download(const std::string &address,
                                const std::filesystem::path &destination,
                                std::optional<std::int64_t> sizeLimit, Progress progress,
                                Completion completion)
{
    if (const auto source = filePathOfAddress(address)) {
        if (!options_.allowFile)
            return completion(fail(UpdateError::notAllowedURL()));
        std::error_code error;
        const auto size = std::filesystem::file_size(*source, error);
        // When the size can't be read, as for a missing file, copy_file below reports the failure.
        // A size equal to the limit passes.
        if (!error && sizeLimit && static_cast<std::int64_t>(size) > *sizeLimit)
            return completion(fail(UpdateError::verification("size")));
        std::filesystem::remove(destination, error);
        error.clear();
        std::filesystem::copy_file(*source, destination,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return completion(fail(UpdateError::file(error.message())));
        if (progress)
            progress(1.0);
        return completion(destination);
    }
    if (!isHttps(address))
        return completion(fail(UpdateError::notAllowedURL()));

    auto run = std::make_shared<Run>();
    run->completion = std::move(completion);
    run->progress = std::move(progress);
    run->destination = destination;
    // "/tmp/a.dmg" is written as "/tmp/a.dmg.partial". Staying in the same directory lets the
    // final rename work within one file system.
    run->partial = destination;
    run->partial += ".partial";
    run->sizeLimit = sizeLimit;
    run->file = std::fopen(run->partial.c_str(), "wb");
    // The completion already belongs to the run, so this failure must go through finish().
    if (!run->file)
        return run->finish(fail(UpdateError::file(std::strerror(errno))));

    platform::HttpSession::Configuration configuration;
    configuration.requestTimeout = waitLimitSeconds;
    configuration.resourceTimeout = timeLimitSeconds;
    configuration.trustedCertificatesFile = options_.trustedCertificatesFile;

    platform::HttpRequest request;
    request.url = address;
    request.timeoutInterval = waitLimitSeconds;
    platform::HttpReceiving receiving;
    receiving.refusedRedirectIsResponse = true;
    receiving.receiveBody = [run](std::string_view piece, std::int64_t announced) {
        if (run->isCancelled())
            return false;
        const auto after = run->written + static_cast<std::int64_t>(piece.size());
        // With a limit of 1000 and 900 written, a piece of 100 passes and one of 101 is refused
        // unwritten. An announced length over the limit stops the download at its first piece.
        if (run->sizeLimit && (after > *run->sizeLimit || announced > *run->sizeLimit)) {
            run->overLimit = true;
            return false;
        }
        if (std::fwrite(piece.data(), 1, piece.size(), run->file) != piece.size()) {
            run->writeError = std::strerror(errno);
            return false;
        }
        run->written = after;
        // Without a positive announced length there is no fraction to report. The cap holds it at
        // 1 if more bytes arrive than were announced.
        if (announced > 0 && run->progress)
            run->progress(std::min(1.0, static_cast<double>(after) / announced));
        return true;
    };

    auto session = std::make_unique<platform::HttpSession>(configuration);
    session->get(std::move(request), std::move(receiving), [run](platform::HttpResult result) {
        // Closing writes out what is still buffered, so a full disk may show only here. It comes
        // first because the file must be complete before it is renamed; the outcome is judged
        // below, after the more telling causes.
        const bool closed = std::fclose(run->file) == 0;
        run->file = nullptr;
        // Hides devev::fail inside this lambda, hence the qualified name below. Each failure from
        // here on removes the partial file before it is reported.
        auto fail = [&](UpdateError error) {
            std::error_code ignored;
            std::filesystem::remove(run->partial, ignored);
            run->finish(devev::fail(std::move(error)));
        };
        // The download's own reasons are tested before the transport result, since stopping a
        // transfer can also make that result an error.
        if (run->isCancelled())
            return fail(UpdateError::network("cancelled"));
        if (run->overLimit)
            return fail(UpdateError::verification("size"));
        if (!run->writeError.empty())
            return fail(UpdateError::file(run->writeError));
        if (!result)
            return fail(transportError(result.error()));
        // The body of an error reply was streamed into the partial file like any other, and goes
        // with it.
        if (result->status != 200)
            return fail(UpdateError::network("HTTP " + std::to_string(result->status)));
        if (!closed)
            return fail(UpdateError::file("the download could not be written"));
        std::error_code error;
        std::filesystem::remove(run->destination, error);
        error.clear();
        // On this route the destination is filled only by this rename, so it never holds a
        // half-written download.
        std::filesystem::rename(run->partial, run->destination, error);
        if (error)
            return fail(UpdateError::file(error.message()));
        run->finish(run->destination);
    });

    // Declared outside the locked block, so the old session ends after mutex_ is released. Its
    // completion may run then and may call back into this downloader.
    std::unique_ptr<platform::HttpSession> previous;
    {
        std::lock_guard lock(mutex_);
        run_ = run;
        previous = std::move(session_);
        session_ = std::move(session);
    }
}

void UpdateDownloader::cancel()
{
    std::unique_ptr<platform::HttpSession> ending;
    {
        std::lock_guard lock(mutex_);
        if (run_) {
            std::lock_guard runLock(run_->mutex);
            // Set before the session ends, so that the completion finds it and reports the
            // cancellation. The locks are taken in the order mutex_, then the run's; keep that
            // order. On a finished run the flag has no effect.
            run_->cancelled = true;
        }
        ending = std::move(session_);
    }
    // Ending the session stops its transfer; the completion then runs once, as cancelled.
    ending.reset();
}

} // namespace devev
