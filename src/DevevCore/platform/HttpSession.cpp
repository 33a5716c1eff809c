/*
 * Runs HTTPS GET transfers on one worker thread per session, driven by libcurl's multi interface.
 * A request is queued under a mutex and the worker woken; the worker sets up an easy handle, lets
 * libcurl move the data, and turns a finished, late or cancelled transfer into a result for its
 * completion. Queue and stop flag are the state shared under the mutex, while running transfers
 * belong to the worker alone. Completions run on the worker, except for a request made once the
 * session is stopping, which is answered on the caller's thread. The session's end cancels what is
 * left and waits for the worker, unless it is the worker that ends it.
 */
#include "platform/HttpSession.h"

#include "platform/CurlLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace devev::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Loopback never goes through a proxy, whatever the environment says.
constexpr const char *noProxyHosts = "127.0.0.1,localhost,::1";
constexpr long maxRedirects = 16;
// How long the worker sleeps with nothing to do before it looks again (a new transfer or the
// end of the session wakes it earlier).
constexpr long idleWaitMs = 60'000;

Clock::duration seconds(double value)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

// Rounds up, so a short positive limit does not become 0: 0.0004 s gives 1 ms. Negative values
// count as 0.
long milliseconds(double secondsValue)
{
    return static_cast<long>(std::ceil(std::max(secondsValue, 0.0) * 1000));
}

// One request from queueing to completion. libcurl keeps raw pointers to this object and its error
// buffer, so it must stay at one address while its handle lives; it is therefore held by
// unique_ptr and cannot be copied.
struct Transfer
{
    HttpRequest request;
    HttpReceiving receiving;
    HttpSession::Completion completion;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    std::string body;
    // Both times are set when the worker begins the transfer, so time spent in the queue does not
    // count against the limits.
    Clock::time_point started;
    Clock::time_point lastActivity;
    Clock::duration idleLimit{};
    Clock::duration wholeLimit{};
    char errorText[CURL_ERROR_SIZE] = {};

    Transfer(HttpRequest request, HttpReceiving receiving, HttpSession::Completion completion)
        : request(std::move(request))
        , receiving(std::move(receiving))
        , completion(std::move(completion))
    { }
    ~Transfer()
    {
        // Only a transfer that began has handles, and it began with the library loaded.
        if (const CurlLibrary *curl = easy || headers ? curlLibrary() : nullptr) {
            // The handle goes before the header list, which it still refers to. Freeing a null
            // list does nothing.
            if (easy)
                curl->easyCleanup(easy);
            curl->slistFreeAll(headers);
        }
    }
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    // The earlier of two limits. With 60 s idle and 600 s overall, data last seen at 100 s gives a
    // deadline of 160 s; seen at 590 s, the overall limit wins at 600 s.
    Clock::time_point deadline() const
    {
        return std::min(lastActivity + idleLimit, started + wholeLimit);
    }
};

// libcurl calls this on the worker, inside multiPerform, for each piece of the body. Returning the
// full byte count means "go on"; any other value ends the transfer with a write error.
size_t receiveBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    transfer->lastActivity = Clock::now();
    if (transfer->receiving.receiveBody) {
        // The announced length stays -1 when the server gave none or it cannot be asked.
        curl_off_t announced = -1;
        if (curlLibrary()->easyGetinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                       &announced)
            != CURLE_OK)
            announced = -1;
        // The receiver takes the piece instead of `body`, so the final response then carries an
        // empty body. Its false stops the transfer.
        if (!transfer->receiving.receiveBody(std::string_view(data, size * count),
                                             static_cast<std::int64_t>(announced)))
            return CURL_WRITEFUNC_ERROR;
        return size * count;
    }
    transfer->body.append(data, size * count);
    return size * count;
}

// Headers are not kept; their arrival only pushes the idle deadline back, so a server that is
// answering does not count as silent.
size_t receiveHeader(char *, size_t size, size_t count, void *user)
{
    static_cast<Transfer *>(user)->lastActivity = Clock::now();
    return size * count;
}

HttpResult failure(HttpFailure kind, std::string message)
{
    return fail(HttpTransportError{kind, std::move(message)});
}

} // namespace

HttpFailure classifyCurlFailure(int curlCode, long osErrno)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::cannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::dnsLookupFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::timedOut;
    // libcurl reports one code for both cases; only the system error tells a missing network from
    // a host that did not accept.
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ENETUNREACH || osErrno == ENETDOWN)
            return HttpFailure::notConnectedToInternet;
        return HttpFailure::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpFailure::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return HttpFailure::secureConnectionFailed;
    // Transfers are limited to https, so this code is what an http address or a redirect to one
    // produces.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpFailure::insecureAddress;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpFailure::tooManyRedirects;
    case CURLE_URL_MALFORMAT:
        return HttpFailure::badAddress;
    default:
        return HttpFailure::other;
    }
}

// The part of a session that its worker thread shares: it outlives the session object while the
// worker still finishes (for example when the last owner lets the session go from inside a
// completion, on the worker itself).
struct HttpSession::Engine
{
    const Configuration configuration;
    // The worker loads libcurl and makes the transfer handle before its first transfer; until
    // then (and when libcurl cannot be loaded) it waits on `arrived`.
    const CurlLibrary *curl = nullptr; // worker thread only
    // Written once by the worker and read by other threads in wake(), hence atomic. Null means the
    // worker does not poll yet, or never will for want of libcurl.
    std::atomic<CURLM *> multi = nullptr;
    std::condition_variable arrived;

    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> arrivals; // guarded by mutex
    bool stopping = false;                           // guarded by mutex
    std::thread worker;                              // started on the first transfer

    explicit Engine(Configuration configuration)
        : configuration(std::move(configuration))
    { }
    // Runs when the session and the worker thread have both let go. By then run() has detached its
    // transfers from the multi handle, which must happen before it is cleaned up.
    ~Engine()
    {
        if (CURLM *handle = multi.load())
            curlLibrary()->multiCleanup(handle);
    }

    void run();
    // Wakes the worker to take new transfers or to stop; from any thread.
    void wake();

private:
    std::vector<std::unique_ptr<Transfer>> active_; // worker thread only

    // Without libcurl every transfer fails, until the session ends.
    void runWithoutLibrary();
    bool begin(Transfer &transfer);
    HttpResult resultOf(Transfer &transfer, CURLcode code);
    std::vector<std::pair<std::unique_ptr<Transfer>, HttpResult>> collectFinished();
    long waitMilliseconds() const;
};

// Sets up the easy handle and adds it to the multi handle. On false the transfer is not in
// libcurl's hands, and its destructor frees whatever was made so far.
bool HttpSession::Engine::begin(Transfer &transfer)
{
    transfer.easy = curl->easyInit();
    if (!transfer.easy)
        return false;
    CURL *easy = transfer.easy;
    for (const auto &[name, value] : transfer.request.headers)
        transfer.headers = curl->slistAppend(transfer.headers, (name + ": " + value).c_str());

    // A request can shorten the session's idle limit but not extend it: 60 s for the session and
    // 15 s for the request give 15 s, and 90 s for the request gives 60 s.
    const double idle = std::min(configuration.requestTimeout, transfer.request.timeoutInterval);
    transfer.started = Clock::now();
    transfer.lastActivity = transfer.started;
    transfer.idleLimit = seconds(idle);
    transfer.wholeLimit = seconds(configuration.resourceTimeout);

    // After the first option that fails the others are skipped, and the transfer is not started
    // with half its settings.
    bool ok = curl->easySetopt(easy, CURLOPT_URL, transfer.request.url.c_str()) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    // Set apart from the first address, because redirects have their own list of allowed
    // protocols.
    ok = ok && curl->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (configuration.trustedCertificatesFile) {
        ok = ok
             && curl->easySetopt(easy, CURLOPT_CAINFO,
                                 configuration.trustedCertificatesFile->c_str())
                    == CURLE_OK;
        // Clears the default certificate folder, which libcurl would otherwise search in addition
        // to the given file.
        ok = ok && curl->easySetopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    ok = ok && curl->easySetopt(easy, CURLOPT_NOPROXY, noProxyHosts) == CURLE_OK;
    // Keeps libcurl from using signals for time-outs, which do not suit a process with several
    // threads.
    ok = ok && curl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_WRITEFUNCTION, receiveBody) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok = ok && curl->easySetopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText) == CURLE_OK;
    // Lets collectFinished find the transfer again from the bare easy handle in a libcurl message.
    ok = ok && curl->easySetopt(easy, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
    // The worker enforces both limits itself; these are libcurl's own backstops.
    ok = ok
         && curl->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(milliseconds(idle), 1L))
                == CURLE_OK;
    // At least 1 ms, because 0 would switch this limit off.
    ok = ok
         && curl->easySetopt(easy, CURLOPT_TIMEOUT_MS,
                             std::max(milliseconds(configuration.resourceTimeout), 1L))
                == CURLE_OK;
    // Added last: from here on multiPerform may call the callbacks, which need the settings above.
    return ok && curl->multiAddHandle(multi, easy) == CURLM_OK;
}

// Called once the handle has left the multi handle but before it is cleaned up, so its status and
// error can still be read.
HttpResult HttpSession::Engine::resultOf(Transfer &transfer, CURLcode code)
{
    // Any complete answer is a response, whatever its status: a 404 arrives here as well.
    if (code == CURLE_OK) {
        long status = 0;
        curl->easyGetinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        return HttpResponse{static_cast<int>(status), std::move(transfer.body)};
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL && transfer.receiving.refusedRedirectIsResponse) {
        long status = 0;
        curl->easyGetinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        // Tells a refused redirect from a first address that was itself refused. A 302 to an http
        // address leaves status 302 and becomes a response without a body; an http address from
        // the start had no answer, so its status is 0 and it stays a failure.
        if (status >= 300 && status < 400)
            return HttpResponse{static_cast<int>(status), {}};
    }
    long osErrno = 0;
    curl->easyGetinfo(transfer.easy, CURLINFO_OS_ERRNO, &osErrno);
    // The transfer's own error text is more specific, but libcurl does not fill it for each
    // failure; the general text for the code stands in.
    std::string message = transfer.errorText[0] ? transfer.errorText : curl->easyStrerror(code);
    return failure(classifyCurlFailure(code, osErrno), std::move(message));
}

// Moves ended transfers out of active_ with their results, those libcurl reports first and those
// past their deadline second. Completions are left to the caller, so active_ is not being changed
// when they run.
std::vector<std::pair<std::unique_ptr<Transfer>, HttpResult>> HttpSession::Engine::collectFinished()
{
    std::vector<std::pair<std::unique_ptr<Transfer>, HttpResult>> finished;
    // Ends one running transfer: detaches it from libcurl, makes its result, then moves ownership
    // to `finished` before the emptied entry is erased. A pointer not in active_ is ignored.
    auto take = [&](Transfer *which, auto makeResult) {
        auto found = std::find_if(active_.begin(), active_.end(),
                                  [&](const auto &entry) { return entry.get() == which; });
        if (found == active_.end())
            return;
        curl->multiRemoveHandle(multi, which->easy);
        HttpResult result = makeResult(*which);
        finished.emplace_back(std::move(*found), std::move(result));
        active_.erase(found);
    };

    int queued = 0;
    while (CURLMsg *message = curl->multiInfoRead(multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        void *owner = nullptr;
        curl->easyGetinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        // Copied before `take` removes the handle, since the message it comes from is no longer
        // valid after that.
        const CURLcode code = message->data.result;
        take(static_cast<Transfer *>(owner),
             [&](Transfer &transfer) { return resultOf(transfer, code); });
    }

    // Looked at after libcurl's messages, so a transfer that finished just past its deadline keeps
    // its real result.
    const auto now = Clock::now();
    // Collected first, because `take` erases from active_ and would invalidate the loop over it.
    std::vector<Transfer *> late;
    for (const auto &transfer : active_) {
        if (now >= transfer->deadline())
            late.push_back(transfer.get());
    }
    for (Transfer *transfer : late) {
        take(transfer,
             [](Transfer &) { return failure(HttpFailure::timedOut, "The request timed out"); });
    }
    return finished;
}

// How long the worker may sleep before a deadline or one of libcurl's own timers needs it.
long HttpSession::Engine::waitMilliseconds() const
{
    if (active_.empty())
        return idleWaitMs;
    const auto now = Clock::now();
    auto nearest = active_.front()->deadline();
    for (const auto &transfer : active_)
        nearest = std::min(nearest, transfer->deadline());
    // The cast drops the fraction, so 1 is added to avoid waking just too early: 250.7 ms becomes
    // 251, not 250.
    const auto untilDeadline
        = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now).count() + 1;
    // A deadline already past gives 0, so the poll returns at once; a distant one is cut to a
    // second.
    long wait = std::clamp<long>(untilDeadline, 0, 1000);
    // libcurl leaves -1 when it has no timer set; only a real value may shorten the wait.
    long suggested = -1;
    if (curl->multiTimeout(multi, &suggested) == CURLM_OK && suggested >= 0)
        wait = std::min(wait, suggested);
    return wait;
}

// Callers change the queue or the stop flag before calling this and must not hold the mutex. If
// the worker has not yet stored its handle, it sees the change on its first pass through the loop;
// if it runs without libcurl, the condition variable wakes it.
void HttpSession::Engine::wake()
{
    if (CURLM *handle = multi.load()) {
        curlLibrary()->multiWakeup(handle);
        return;
    }
    std::lock_guard lock(mutex);
    arrived.notify_all();
}

void HttpSession::Engine::runWithoutLibrary()
{
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> taken;
        bool stop = false;
        {
            std::unique_lock lock(mutex);
            arrived.wait(lock, [this] { return stopping || !arrivals.empty(); });
            // Takes the whole queue in one step, so that completions run after the lock is
            // released and may call get() themselves.
            taken.swap(arrivals);
            stop = stopping;
        }
        // Transfers taken together with the stop flag are reported as cancelled rather than as a
        // failure to load.
        for (auto &transfer : taken) {
            transfer->completion(stop ? failure(HttpFailure::cancelled, "The session ended")
                                      : failure(HttpFailure::other, "libcurl could not be loaded"));
        }
        if (stop)
            return;
    }
}

// The worker's loop: take new transfers, start them, let libcurl work, deliver results, sleep. It
// returns only after a stop, when each transfer it holds has had its completion called.
void HttpSession::Engine::run()
{
    curl = curlLibrary();
    CURLM *handle = curl ? curl->multiInit() : nullptr;
    if (!handle) {
        runWithoutLibrary();
        return;
    }
    // From now on wake() interrupts the poll instead of using the condition variable.
    multi.store(handle);
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> arrived;
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            // Queue and stop flag are read under one lock, so a pass that sees the stop also holds
            // the last transfers queued before it.
            arrived.swap(arrivals);
            stop = stopping;
        }

        std::vector<std::pair<std::unique_ptr<Transfer>, HttpResult>> finished;
        for (auto &transfer : arrived) {
            // Ownership moves but the object does not, so the pointers begin() gave to libcurl
            // stay valid.
            if (!stop && begin(*transfer)) {
                active_.push_back(std::move(transfer));
                continue;
            }
            HttpResult result
                = stop ? failure(HttpFailure::cancelled, "The session ended")
                       : failure(HttpFailure::other, "The request could not be set up");
            finished.emplace_back(std::move(transfer), std::move(result));
        }

        // Running transfers are detached first and completions called last, so libcurl no longer
        // touches a transfer whose owner has been told it ended.
        if (stop) {
            for (auto &transfer : active_) {
                curl->multiRemoveHandle(multi, transfer->easy);
                finished.emplace_back(std::move(transfer),
                                      failure(HttpFailure::cancelled, "The session ended"));
            }
            active_.clear();
            for (auto &[transfer, result] : finished)
                transfer->completion(std::move(result));
            return;
        }

        int running = 0;
        // Does what can be done without blocking; the body and header callbacks run inside this
        // call.
        curl->multiPerform(multi, &running);
        for (auto &entry : collectFinished())
            finished.push_back(std::move(entry));

        // Completions run without the lock: they may start the next transfer at once.
        for (auto &[transfer, result] : finished)
            transfer->completion(std::move(result));
        // Goes round again without sleeping, as a completion may have queued a transfer or ended
        // the session.
        if (!finished.empty())
            continue;

        // Sleeps until there is network activity, a wake-up or the time runs out. A wake-up sent
        // just before this call is not lost: it makes the poll return at once.
        curl->multiPoll(multi, nullptr, 0, static_cast<int>(waitMilliseconds()), nullptr);
    }
}

// No thread starts here, and libcurl is not loaded; both wait for the first get().
HttpSession::HttpSession(Configuration configuration)
    : configuration_(std::move(configuration))
    , engine_(std::make_shared<Engine>(configuration_))
{ }

// Blocks until the worker has cancelled and completed the remaining transfers, so completions may
// still run during this call.
HttpSession::~HttpSession()
{
    {
        std::lock_guard lock(engine_->mutex);
        engine_->stopping = true;
    }
    engine_->wake();
    // No transfer was ever queued, so there is no thread to end.
    if (!engine_->worker.joinable())
        return;
    // From inside a completion the worker cannot wait for itself; it ends on its own right after.
    if (engine_->worker.get_id() == std::this_thread::get_id())
        engine_->worker.detach();
    else
        engine_->worker.join();
}

void HttpSession::get(HttpRequest request, Completion completion)
{
    get(std::move(request), HttpReceiving{}, std::move(completion));
}

// Queues the transfer and returns without waiting for it. The completion is called once, with a
// response or a failure.
void HttpSession::get(HttpRequest request, HttpReceiving receiving, Completion completion)
{
    auto transfer = std::make_unique<Transfer>(std::move(request), std::move(receiving),
                                               std::move(completion));
    {
        std::lock_guard lock(engine_->mutex);
        if (!engine_->stopping) {
            engine_->arrivals.push_back(std::move(transfer));
            // Started under the lock, so two first calls cannot both start a worker. The thread
            // holds its own share of the engine, which keeps it alive should the session go first.
            if (!engine_->worker.joinable())
                engine_->worker = std::thread([engine = engine_] { engine->run(); });
        }
    }
    // Queueing moves the pointer away, so it is still set only when the session was already
    // stopping. The completion is called after the lock is released.
    if (transfer) {
        transfer->completion(failure(HttpFailure::cancelled, "The session ended"));
        return;
    }
    // Outside the lock, because wake() may take the same mutex.
    engine_->wake();
}

} // namespace devev::platform
