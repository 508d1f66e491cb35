#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpHeaders.h"
#include "platform/security/Identity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace net {

// A GET whose body arrives in pieces on a reader thread of its own, for network audio. When the answer is HTTP its
// status and header fields come first; a server that sends no HTTP header (a radio server's "ICY 200 OK" block, or
// plain bytes) reaches the caller as raw bytes from the first one, for the caller to parse. Bodies of answers of 300
// and above are not delivered. Redirects are followed as a session follows them (RedirectPolicy: http and https only,
// at most 10, only harmless fields to another origin); proxies come from the environment (http_proxy, https_proxy,
// no_proxy).
class HttpStreamReader {
public:
    static constexpr size_t kMaxPieceSize = 2048;
    // Network failures (no connection, connection lost, time-out) carry this code of the POSIX domain, with the URL
    // error beneath it, so a player tells them from other failures.
    static constexpr const char* kNetworkFailureDomain = "NSPOSIXErrorDomain";
    static constexpr int64_t kNetworkFailureCode = 50;

    enum class State { Idle, Reading, Paused, Ended, Failed, Cancelled };

    // Called on the reader thread, never after cancel() has returned.
    struct Delegate {
        std::function<void(int statusCode, const HttpHeaders& headers)> response;
        std::function<void(const uint8_t* bytes, size_t size)> data;
        std::function<void()> end;
        std::function<void(const fnd::Error& error)> failure;
    };

    struct Options {
        fnd::Url url;
        // Not 0: "Range: bytes=<offset>-".
        uint64_t offset = 0;
        // Sent exactly as given.
        HttpHeaders headers;
        double connectTimeout = 60.0;
        // Connected and not paused, fewer than `minimumBytesPerSecond` on average over `stallTimeout` seconds ends
        // the stream with a network failure (0 turns the watch off).
        double stallTimeout = 15.0;
        double minimumBytesPerSecond = 64.0;
        std::vector<std::string> additionalTrustAnchorsPem;
        std::optional<sec::Identity> clientIdentity;
    };

    HttpStreamReader(Options options, Delegate delegate);
    // Cancels and joins.
    ~HttpStreamReader();
    HttpStreamReader(const HttpStreamReader&) = delete;
    HttpStreamReader& operator=(const HttpStreamReader&) = delete;

    // Starts the reader thread (once). An address other than http or https fails at once, on the reader thread,
    // without any I/O.
    void start();
    // Stops reading (the connection stays open and the server is held back by it) and resumes. Thread-safe.
    void pause();
    void resume();
    // From any thread: stops the transfer and, unless called on the reader thread itself, joins it.
    void cancel();
    State state() const;

    struct Private;

private:
    std::shared_ptr<Private> p_;
};

} // namespace net
