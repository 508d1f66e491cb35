#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {
class LineReader;
class ListeningSocket;
} // namespace net

class LTSocketDelegate;

// The advertiser's listening TCP socket, and the first words on a connection it accepted.
class LTSocket {
public:
    // A context line longer than this, or slower than kContextInfoTimeout seconds, is not waited for.
    static constexpr std::size_t kContextInfoMaxBytes = 1024;
    static constexpr double kContextInfoTimeout = 5.0;

    // The line without its line feed, or nothing when the peer closed, failed, sent too much or took too long.
    using ContextInfoCompletion = std::function<void(std::optional<std::string> line)>;

    LTSocket();
    ~LTSocket();
    LTSocket(const LTSocket&) = delete;
    LTSocket& operator=(const LTSocket&) = delete;

    // Listens on every IPv4 address at `port` (0 lets the system choose), accepting on the calling thread's run
    // loop in the common modes. False when the socket cannot be made or bound.
    bool acceptOnPort(std::uint16_t port);
    void closeSocket();
    static void closeSocketWithDescriptor(int fd);
    // Reads the context line on the calling thread's run loop without blocking it, never past the line feed, so
    // the peer's next bytes wait in the socket. The completion runs once on that loop unless the returned reader
    // is cancelled or destroyed first. `fd` stays the caller's.
    [[nodiscard]] static std::unique_ptr<net::LineReader> readContextInfoFromSocket(int fd,
                                                                                    ContextInfoCompletion completion);
    // The 4-byte answer of an older handshake (1 accepted, 0 not), in the machine's byte order.
    static bool sendAcceptInfo(bool accepted, int fd);

    // The bound port in host order, 0 when not listening.
    std::uint16_t port() const { return port_; }
    bool isListening() const;
    // Not owned; the owner clears it before it goes.
    void setDelegate(LTSocketDelegate* delegate) { delegate_ = delegate; }
    LTSocketDelegate* delegate() const { return delegate_; }

private:
    std::uint16_t port_ = 0;
    LTSocketDelegate* delegate_ = nullptr;
    std::unique_ptr<net::ListeningSocket> listeningSocket_;
};
