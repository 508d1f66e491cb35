#pragma once

#include "platform/net/HttpHeaders.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace net::test {

// An HTTP/1.1 server on 127.0.0.1 at a free port, plain or over TLS, for tests only: keep-alive connections, one
// thread per connection, scripted answers by path, and a log of every request as it arrived (header names and
// order untouched). A handler may also write raw bytes (an "ICY" status line, a headerless body), answer slowly,
// or drop the connection.
class LoopbackServer {
public:
    struct Tls {
        std::string certificatePem;
        std::string keyPem;
        // When set, a client certificate issued by this authority is required.
        std::string clientAuthorityPem;
    };

    struct Request {
        std::string method;
        std::string target; // path and query as sent
        std::string path;
        std::string query;
        HttpHeaders headers;
        std::string body;
        uint64_t connection = 0;   // which connection carried it (1, 2, ...)
        std::string clientSubject; // the client certificate's subject under TLS, when one was sent
    };

    // The connection a handler answers on.
    class Exchange {
    public:
        // Status line, the given fields, Content-Length (unless `headers` has one or is chunked) and the body.
        void respond(int status, const HttpHeaders& headers = {}, std::string_view body = {});
        // Bytes as they are; false once the client has gone.
        bool write(std::string_view bytes);
        // Ends the connection once the handler returns, instead of keeping it for the next request.
        void closeAfterwards() { closeAfterwards_ = true; }
        bool closesAfterwards() const { return closeAfterwards_; }
        // Waits until the client closes the connection or the server stops; true when the client closed it.
        bool waitForClientClose();
        // Waits until `flag` is set, the client goes or the server stops. For answers that a test holds back.
        bool waitUntil(const std::atomic<bool>& flag);
        struct Connection;
        explicit Exchange(Connection& connection) : connection_(connection) {}

    private:
        Connection& connection_;
        bool closeAfterwards_ = false;
    };

    using Handler = std::function<void(const Request&, Exchange&)>;

    LoopbackServer();
    explicit LoopbackServer(Tls tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Exact path match; unrouted paths answer 404.
    void route(const std::string& path, Handler handler);

    int port() const { return port_; }
    // "http://127.0.0.1:port/path" (https under TLS); `host` replaces the address, e.g. "localhost".
    std::string url(std::string_view pathAndQuery = "/", std::string_view host = "127.0.0.1") const;

    std::vector<Request> requests() const;
    size_t connectionsAccepted() const;
    // Connections the client closed (or reset) while the server still held them open.
    size_t connectionsClosedByClient() const;
    // Waits (on a condition, not by sleeping) until `condition` holds, for at most 10 s.
    bool waitFor(const std::function<bool()>& condition) const;
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
    int port_ = 0;
};

} // namespace net::test
