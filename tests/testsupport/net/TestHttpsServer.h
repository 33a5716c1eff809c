#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace devev::testing {

// A self-signed certificate for the address 127.0.0.1, made fresh with OpenSSL (an EC key).
struct TestCertificate
{
    std::string certificatePem;
    std::string privateKeyPem;

    static TestCertificate make();
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Writes a file in the folder and returns its path.
    std::filesystem::path write(const std::string &name, const std::string &bytes) const;

private:
    std::filesystem::path path_;
};

// How the server answers one path.
struct Reply
{
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Waits this long after the request before answering at all.
    std::chrono::milliseconds delay{0};
    // Sends the body one byte at a time with this pause between bytes.
    std::chrono::milliseconds trickle{0};
    // Reads the request, then closes the connection without a word.
    bool closeWithoutAnswer = false;
    // Sends no Content-Length: the end of the connection ends the body.
    bool announceLength = true;

    static Reply with(int status, std::string body = {})
    {
        Reply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    static Reply hangUp()
    {
        Reply reply;
        reply.closeWithoutAnswer = true;
        return reply;
    }
    Reply header(std::string name, std::string value) &&
    {
        headers.emplace_back(std::move(name), std::move(value));
        return std::move(*this);
    }
    Reply after(std::chrono::milliseconds wait) &&
    {
        delay = wait;
        return std::move(*this);
    }
    Reply withoutLength() &&
    {
        announceLength = false;
        return std::move(*this);
    }
    Reply trickling(std::chrono::milliseconds pause) &&
    {
        trickle = pause;
        return std::move(*this);
    }
};

struct ReceivedRequest
{
    std::string method;
    std::string target;                                       // path and query
    std::vector<std::pair<std::string, std::string>> headers; // names lower-cased

    std::optional<std::string> header(const std::string &lowerName) const;
};

// A real HTTPS server on 127.0.0.1 at a free port, one thread per connection, one request per
// connection. Paths without a reply get 404.
class TestHttpsServer
{
public:
    explicit TestHttpsServer(const TestCertificate &certificate);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer &) = delete;
    TestHttpsServer &operator=(const TestHttpsServer &) = delete;

    void route(const std::string &target, Reply reply);
    // "https://127.0.0.1:<port>" followed by the target.
    std::string url(const std::string &target) const;
    std::vector<ReceivedRequest> requests() const;

private:
    void acceptConnections();
    void serve(int socket);

    void *context_ = nullptr; // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, Reply> replies_;
    std::vector<ReceivedRequest> requests_;
    std::vector<int> openSockets_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace devev::testing
