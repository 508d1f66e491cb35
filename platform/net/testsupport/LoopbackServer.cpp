/*
 * Runs an accept loop on one thread and hands each new socket, wrapped in a Connection, to
 * State::serve() on another. That method does the TLS handshake if there is one, then repeats a
 * cycle: parse a request, log it, look up its route, and let the handler answer through an
 * Exchange. The test's own thread reads the log and the counters through the same State. The
 * accept loop and the waits for request bytes poll in short slices and look at `stopping` in
 * between, which lets stop() join the threads without closing a socket under them.
 */
#include "platform/net/testsupport/LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net::test {

namespace {

std::string reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    // Other codes still get a well-formed status line: 418 gives "HTTP/1.1 418 Status".
    default:
        return "Status";
    }
}

} // namespace

// What the test's thread, the acceptor and the connection threads share. The listener and the TLS
// context are set before the acceptor starts, so reading them needs no lock.
struct LoopbackServer::State {
    int listener = -1;
    SSL_CTX* tls = nullptr;
    std::thread acceptor;
    std::atomic<bool> stopping{false};

    // Guards the routes, the log, the connection and thread lists and both counters. It is not
    // held while a handler runs.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Handler> routes;
    std::vector<Request> log;
    std::vector<std::shared_ptr<Exchange::Connection>> connections;
    std::vector<std::thread> threads;
    size_t accepted = 0;
    size_t closedByClient = 0;

    ~State() {
        if (tls)
            SSL_CTX_free(tls);
    }

    void serve(std::shared_ptr<Exchange::Connection> connection);
};

// One client's socket and its parsing state. The acceptor fills it in before the serving thread
// starts; from then on that thread alone reads and writes through it, so it has no lock.
struct LoopbackServer::Exchange::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    uint64_t number = 0;
    State* server = nullptr;
    // Bytes received but not yet parsed. What follows one request stays here for the next, so
    // pipelined requests are kept.
    std::string buffer;
    // Set when a read or write fails or the client closes, but not when the server stops; serve()
    // relies on that difference to count client closes.
    bool gone = false;

    ~Connection() {
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            ::close(fd);
    }

    // Waits up to `timeoutMs` for something to read; false on time-out.
    bool readable(int timeoutMs) {
        // Bytes that OpenSSL has already taken off the socket and decrypted are invisible to
        // poll(), which could then time out with data at hand.
        if (ssl && SSL_pending(ssl) > 0)
            return true;
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

    // Reads what is there; 0 when the client closed, -1 on error.
    ssize_t receive(char* data, size_t size) {
        if (ssl) {
            int n = SSL_read(ssl, data, static_cast<int>(size));
            // Only a TLS close alert counts as 0; a connection cut without one gives -1. Callers
            // treat both as the client having gone.
            return n > 0 ? n : (SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        return ::recv(fd, data, size, 0);
    }

    // Loops because a write may take only part of the bytes. Empty input succeeds without touching
    // the socket.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                            : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                gone = true;
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Fills the buffer until it holds `needed` bytes; false when the client went or the server stops.
    bool fill(size_t needed) {
        char chunk[16384];
        while (buffer.size() < needed) {
            if (server->stopping)
                return false;
            // A time-out only leads back to the check of `stopping`, so an idle keep-alive
            // connection notices a stop within about 50 ms.
            if (!readable(50))
                continue;
            ssize_t n = receive(chunk, sizeof chunk);
            if (n <= 0) {
                gone = true;
                return false;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    // One request from the buffer and the socket; false at the end of the connection.
    bool readRequest(Request& request) {
        size_t end;
        // Asking for one byte more than the buffer holds means "wait for anything new"; the search
        // for the blank line then runs again, since it may arrive in pieces.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill(buffer.size() + 1))
                return false;
        std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // "/a?b=1"; its '?' at 2 splits it into path "/a" and query "b=1".
        size_t firstSpace = requestLine.find(' ');
        size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        size_t question = request.target.find('?');
        request.path = request.target.substr(0, question);
        request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
        size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            size_t next = head.find("\r\n", position);
            // The head was cut before the blank line, so its last field has no line end of its own
            // and runs to the end of the head.
            if (next == std::string::npos)
                next = head.size();
            std::string_view line(head.data() + position, next - position);
            request.headers.addLine(line);
            position = next + 2;
        }
        // Without a Content-Length the length is 0: fill() returns at once and the body stays
        // empty.
        size_t length = std::stoul(request.headers.value("Content-Length").value_or("0"));
        if (!fill(length))
            return false;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
        request.connection = number;
        if (ssl) {
            // The call returns a reference of our own, hence the X509_free, or null when the
            // client sent no certificate, which leaves clientSubject empty.
            if (X509* peer = SSL_get1_peer_certificate(ssl)) {
                char subject[256];
                X509_NAME_oneline(X509_get_subject_name(peer), subject, sizeof subject);
                request.clientSubject = subject;
                X509_free(peer);
            }
        }
        return true;
    }
};

void LoopbackServer::Exchange::respond(int status, const HttpHeaders& headers, std::string_view body) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
    for (const auto& [name, value] : headers.fields())
        head += name + ": " + value + "\r\n";
    // A keep-alive client needs the length to know where the body ends; "not found" gets
    // "Content-Length: 9". With Transfer-Encoding the body goes out as given, so the caller must
    // have chunked it already.
    if (!headers.contains("Content-Length") && !headers.contains("Transfer-Encoding"))
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "\r\n";
    write(head);
    write(body);
}

bool LoopbackServer::Exchange::write(std::string_view bytes) {
    return connection_.send(bytes);
}

bool LoopbackServer::Exchange::waitForClientClose() {
    // A flag that is never set leaves only the client's close or a stop to end the wait.
    // waitUntil() returns false for both, so the answer is taken from `gone`.
    static const std::atomic<bool> never{false};
    waitUntil(never);
    return connection_.gone;
}

bool LoopbackServer::Exchange::waitUntil(const std::atomic<bool>& flag) {
    char chunk[4096];
    while (!flag && !connection_.server->stopping) {
        if (!connection_.readable(20))
            continue;
        ssize_t n = connection_.receive(chunk, sizeof chunk);
        if (n <= 0) {
            connection_.gone = true;
            return false;
        }
        // Bytes that arrive while the answer is held back may belong to the next request;
        // readRequest() finds them in the buffer.
        connection_.buffer.append(chunk, static_cast<size_t>(n));
    }
    return flag;
}

void LoopbackServer::State::serve(std::shared_ptr<Exchange::Connection> connection) {
    // OpenSSL writes with write(2), which raises SIGPIPE when the client has gone; blocked on this thread, the
    // write fails with EPIPE instead of ending the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // The handshake runs here and not in the accept loop, so a slow client does not hold up
    // others. A failed one, such as a missing required certificate, logs no request, though the
    // connection was already counted as accepted.
    if (connection->ssl && SSL_accept(connection->ssl) != 1) {
        ERR_clear_error();
        return;
    }
    for (;;) {
        Request request;
        if (!connection->readRequest(request))
            break;
        Handler handler;
        {
            // The request is logged before its handler runs, so a test can wait for it while the
            // answer is held back. The handler is copied so that it can run without the lock, and
            // a route() call meanwhile cannot destroy it.
            std::lock_guard lock(mutex);
            log.push_back(request);
            auto it = routes.find(request.path);
            if (it != routes.end())
                handler = it->second;
        }
        changed.notify_all();
        Exchange exchange(*connection);
        if (handler)
            handler(request, exchange);
        else
            exchange.respond(404, {}, "not found");
        if (exchange.closesAfterwards() || connection->gone || stopping)
            break;
    }
    if (connection->gone && !stopping) {
        std::lock_guard lock(mutex);
        ++closedByClient;
    }
    changed.notify_all();
    // The TLS close alert is sent only while the client is still there. The socket is then shut
    // down, which the client sees at once, while the descriptor stays open until the last
    // reference to the Connection goes.
    if (connection->ssl && !connection->gone)
        SSL_shutdown(connection->ssl);
    ::shutdown(connection->fd, SHUT_RDWR);
}

// An empty certificate selects plain HTTP.
LoopbackServer::LoopbackServer() : LoopbackServer(Tls{}) {}

LoopbackServer::LoopbackServer(Tls tls) : state_(std::make_shared<State>()) {
    // Clients take proxies from the environment; a developer's proxy must not stand between a test and its server.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    if (!tls.certificatePem.empty()) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        BIO* bio = BIO_new_mem_buf(tls.certificatePem.data(), static_cast<int>(tls.certificatePem.size()));
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(tls.keyPem.data(), static_cast<int>(tls.keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // The context takes its own references to the certificate and key, so the local ones are
        // freed right after.
        SSL_CTX_use_certificate(context, certificate);
        SSL_CTX_use_PrivateKey(context, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        if (!tls.clientAuthorityPem.empty()) {
            bio = BIO_new_mem_buf(tls.clientAuthorityPem.data(), static_cast<int>(tls.clientAuthorityPem.size()));
            X509* authority = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(context), authority);
            X509_free(authority);
            // SSL_VERIFY_PEER alone would let a client without a certificate through; the second
            // flag makes the handshake fail.
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
        state_->tls = context;
    }
    state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(state_->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(state_->listener, 64);
    // The address was bound with port 0, so the kernel chose a free port; getsockname() tells
    // which. The socket already listens, so clients can connect as soon as the constructor
    // returns.
    socklen_t length = sizeof address;
    ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // A raw pointer is enough for the threads, because the destructor calls stop(), which joins
    // them before state_ is released.
    state_->acceptor = std::thread([state = state_.get()] {
        uint64_t number = 0;
        while (!state->stopping) {
            pollfd entry{state->listener, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            int fd = ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // respond() writes head and body separately; without this the body could wait for the
            // client's acknowledgement of the head.
            int noDelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            auto connection = std::make_shared<Exchange::Connection>();
            connection->fd = fd;
            connection->number = ++number;
            connection->server = state;
            if (state->tls) {
                connection->ssl = SSL_new(state->tls);
                SSL_set_fd(connection->ssl, fd);
            }
            std::lock_guard lock(state->mutex);
            ++state->accepted;
            state->connections.push_back(connection);
            state->threads.emplace_back([state, connection] { state->serve(connection); });
        }
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::stop() {
    // The exchange lets one call do the work; later ones, such as the destructor's after an
    // explicit stop(), return at once.
    if (state_->stopping.exchange(true))
        return;
    // The acceptor goes first: once it has ended, no thread can be added behind the swap below.
    state_->acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        threads.swap(state_->threads);
    }
    // Joined without the lock, since serve() takes it and could not finish otherwise.
    for (auto& thread : threads)
        thread.join();
    ::close(state_->listener);
    std::lock_guard lock(state_->mutex);
    state_->connections.clear();
}

// Replaces an earlier handler for the path; requests looked up from then on get the new one, also
// on open connections.
void LoopbackServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->routes[path] = std::move(handler);
}

std::string LoopbackServer::url(std::string_view pathAndQuery, std::string_view host) const {
    return std::string(state_->tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
           std::string(pathAndQuery);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

size_t LoopbackServer::connectionsAccepted() const {
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

size_t LoopbackServer::connectionsClosedByClient() const {
    std::lock_guard lock(state_->mutex);
    return state_->closedByClient;
}

bool LoopbackServer::waitFor(const std::function<bool()>& condition) const {
    // Some conditions change without the server knowing (a client's flag), so the wait wakes now and then too.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition runs without the lock, so it may call requests() or the counters, which take
    // it. A notice that falls between the check and the wait costs at most about 10 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace net::test
