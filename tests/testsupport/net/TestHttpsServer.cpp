/*
 * Answers HTTPS requests on the loopback address with replies set in advance, and records what was
 * asked. One thread accepts connections and starts a further thread for each, which reads one
 * request, looks up its target and writes the reply, if wanted late, slowly or not at all. The
 * mutex guards the replies, the recorded requests, the open sockets and the stop flag, while the
 * condition variable lets waiting replies end early at shutdown. The certificate is made on the
 * spot and signed by its own key, so a client has to be given it as a trusted root.
 */
#include "testsupport/net/TestHttpsServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace devev::testing {

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error("test server: " + what);
}

// BIO_get_mem_data only points into the BIO's own buffer, so the bytes are copied here, before the
// caller frees the BIO.
std::string pemOf(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void addExtension(X509 *certificate, int nid, const char *value)
{
    // The certificate stands as both issuer and subject because it signs itself. The "hash" value
    // is computed from the subject's public key, so the key must be set before this is called.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension
        = X509V3_EXT_conf_nid(nullptr, &context, nid, const_cast<char *>(value));
    if (!extension)
        fail("extension");
    // X509_add_ext appends a copy (-1 means at the end), so the extension made here is still ours
    // to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

std::string lower(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char *reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string decimal(int value)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

bool writeAll(SSL *ssl, const std::string &bytes)
{
    // Loops until all bytes are out, since one call may take only some of them. Empty input
    // returns true without calling SSL_write.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int written
            = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

TestCertificate TestCertificate::make()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate)
        fail("key");
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    BIGNUM *serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(certificate));
    BN_free(serialNumber);
    // Valid from an hour ago until a day from now, which leaves room for small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_key_identifier, "hash");
    addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(certificate, NID_ext_key_usage, "serverAuth");
    // Clients that connect to an IP address check it against this entry, so it must agree with the
    // host in url().
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
    // The signature covers everything set above, so it comes last; a later change to the
    // certificate would break it.
    if (X509_sign(certificate, key, EVP_sha256()) == 0)
        fail("sign");

    TestCertificate made;
    BIO *certificateBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    made.certificatePem = pemOf(certificateBio);
    BIO_free(certificateBio);
    BIO *keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    made.privateKeyPem = pemOf(keyBio);
    BIO_free(keyBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // and path_ is taken from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "devev-rates-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        fail("temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::string &name,
                                             const std::string &bytes) const
{
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return file;
}

std::optional<std::string> ReceivedRequest::header(const std::string &lowerName) const
{
    // Returns the first match. serve() stores names in lower case, so asking for "Accept" instead
    // of "accept" finds nothing.
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return std::nullopt;
}

TestHttpsServer::TestHttpsServer(const TestCertificate &certificate)
{
    // A client that goes away while the server writes must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);

    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    BIO *certificateBio = BIO_new_mem_buf(certificate.certificatePem.data(),
                                          static_cast<int>(certificate.certificatePem.size()));
    X509 *x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    BIO_free(certificateBio);
    BIO *keyBio = BIO_new_mem_buf(certificate.privateKeyPem.data(),
                                  static_cast<int>(certificate.privateKeyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (!context || !x509 || !key || SSL_CTX_use_certificate(context, x509) != 1
        || SSL_CTX_use_PrivateKey(context, key) != 1) {
        fail("TLS context");
    }
    // The context holds its own references to the certificate and the key, so the local ones can
    // be released.
    X509_free(x509);
    EVP_PKEY_free(key);
    context_ = context;

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname() then reports, so several
    // servers can run side by side.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        fail("listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the context. The socket is already
    // listening, so a client may connect as soon as the constructor returns.
    acceptor_ = std::thread([this] { acceptConnections(); });
}

TestHttpsServer::~TestHttpsServer()
{
    {
        // Setting the flag under the mutex means a connection accepted from now on is closed
        // rather than served. Shutting the open sockets down wakes threads blocked in a read or
        // write; closing them is left to serve().
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int socket : openSockets_)
            ::shutdown(socket, SHUT_RDWR);
    }
    stopped_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor is joined first because it alone adds to connections_, so the list no longer
    // changes in the loop below. The context goes last, as the connection threads use it.
    acceptor_.join();
    ::close(listener_);
    for (auto &connection : connections_)
        connection.join();
    SSL_CTX_free(static_cast<SSL_CTX *>(context_));
}

void TestHttpsServer::route(const std::string &target, Reply reply)
{
    // Can be called while the server runs; a second reply for the same target replaces the first.
    std::lock_guard lock(mutex_);
    replies_[target] = std::move(reply);
}

std::string TestHttpsServer::url(const std::string &target) const
{
    return "https://127.0.0.1:" + decimal(port_) + target;
}

std::vector<ReceivedRequest> TestHttpsServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestHttpsServer::acceptConnections()
{
    for (;;) {
        // Waits without the mutex, so other threads can go on. A failed accept ends the loop,
        // which is also how shutting down the listener stops it.
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (socket < 0 || stopping_) {
            if (socket >= 0)
                ::close(socket);
            return;
        }
        // Recorded before its thread starts, so that serve() finds the socket to remove at its
        // end.
        openSockets_.push_back(socket);
        connections_.emplace_back([this, socket] { serve(socket); });
    }
}

void TestHttpsServer::serve(int socket)
{
    SSL *ssl = SSL_new(static_cast<SSL_CTX *>(context_));
    SSL_set_fd(ssl, socket);
    std::string received;
    bool complete = false;
    if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        // Reads up to the blank line that ends the headers; a body is not waited for. Searching
        // all the text received so far also finds an end mark split between two reads, and the
        // size limit stops endless headers.
        while (received.find("\r\n\r\n") == std::string::npos && received.size() < 65536) {
            const int count = SSL_read(ssl, buffer, sizeof buffer);
            if (count <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        complete = received.find("\r\n\r\n") != std::string::npos;
    }

    // A failed handshake or a request cut short is neither recorded nor answered.
    if (complete) {
        ReceivedRequest request;
        std::size_t lineEnd = received.find("\r\n");
        const std::string requestLine = received.substr(0, lineEnd);
        const std::size_t firstSpace = requestLine.find(' ');
        const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        // For "GET /rates HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from 4, "/rates". A query string stays part of it, and a route must match it exactly.
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t position = lineEnd + 2;
        while (position < received.size()) {
            lineEnd = received.find("\r\n", position);
            if (lineEnd == position || lineEnd == std::string::npos)
                break;
            const std::string line = received.substr(position, lineEnd - position);
            const std::size_t colon = line.find(':');
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(lower(line.substr(0, colon)), value);
            position = lineEnd + 2;
        }

        Reply reply = Reply::with(404, "not found");
        {
            std::unique_lock lock(mutex_);
            // Recorded before the delay, so a test can see the request while the client still
            // waits. The reply is copied, so it is sent without holding the mutex.
            requests_.push_back(request);
            if (auto found = replies_.find(request.target); found != replies_.end())
                reply = found->second;
            // Waiting releases the mutex, so a delayed reply holds up no other connection, and the
            // destructor can cut the delay short.
            if (reply.delay.count() > 0)
                stopped_.wait_for(lock, reply.delay, [this] { return stopping_; });
        }

        if (!reply.closeWithoutAnswer) {
            std::string head
                = "HTTP/1.1 " + decimal(reply.status) + " " + reasonFor(reply.status) + "\r\n";
            for (const auto &[name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            // Without a length, the client learns where the body ends only from the connection
            // closing.
            if (reply.announceLength)
                head += "Content-Length: " + decimal(static_cast<int>(reply.body.size())) + "\r\n";
            head += "Connection: close\r\n\r\n";
            bool ok = writeAll(ssl, head);
            if (reply.trickle.count() == 0) {
                ok = ok && writeAll(ssl, reply.body);
            } else {
                // Sends one byte after each pause: 10 bytes at 50 ms take at least half a second.
                for (char byte : reply.body) {
                    if (!ok)
                        break;
                    std::unique_lock lock(mutex_);
                    if (stopped_.wait_for(lock, reply.trickle, [this] { return stopping_; }))
                        break;
                    // Released before writing, because a blocked write would otherwise keep the
                    // destructor from taking the mutex to shut this socket down.
                    lock.unlock();
                    ok = writeAll(ssl, std::string(1, byte));
                }
            }
            // Says goodbye in TLS only if the writes succeeded; OpenSSL does not allow
            // SSL_shutdown after a fatal error.
            if (ok)
                SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    {
        std::lock_guard lock(mutex_);
        // Removed from the list before the close: once closed, the number may be given to another
        // descriptor, which the destructor would then shut down by mistake. SSL_free does not
        // close a socket given by SSL_set_fd.
        openSockets_.erase(std::find(openSockets_.begin(), openSockets_.end(), socket));
    }
    ::close(socket);
}

} // namespace devev::testing
