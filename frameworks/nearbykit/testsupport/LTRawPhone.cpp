/*
 * Acts as a bare TCP client for tests, sending given bytes and collecting what comes back.
 * Incoming bytes all pass through drain, which appends them to one buffer and notes when the peer
 * is gone; read and the close checks build on it. Sends and receives do not block: waiting is done
 * by polling with a time limit. A successful connect has to come before any write.
 */
#include "frameworks/nearbykit/testsupport/LTRawPhone.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

LTRawPhone::LTRawPhone() = default;

LTRawPhone::~LTRawPhone() {
    close();
}

bool LTRawPhone::connect(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects while the socket still blocks, so success or failure is known here.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool LTRawPhone::write(const fnd::Data& bytes) {
    std::size_t sent = 0;
    bool failed = false;
    fnd::test::eventually(
        [&] {
            // `sent` outlives a single poll, so a partial send goes on where it stopped.
            while (sent < bytes.size()) {
                // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and
                // could end the test process.
                const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n < 0) {
                    // A full buffer or an interruption means try again; any other error returns
                    // true just to end the wait, and `failed` carries the outcome.
                    failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
                    return failed;
                }
                sent += static_cast<std::size_t>(n);
            }
            return true;
        },
        20);
    return !failed && sent == bytes.size();
}

bool LTRawPhone::write(const std::string& text) {
    return write(fnd::Data(text.begin(), text.end()));
}

bool LTRawPhone::writeHeader(uint32_t type, uint32_t size) {
    fnd::Data header;
    for (uint32_t value : {type, size}) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first on any host: a size of 2048 goes out as 00 08 00 00.
            header.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    return write(header);
}

bool LTRawPhone::writeMessage(uint32_t type, const fnd::Data& payload) {
    return writeHeader(type, static_cast<uint32_t>(payload.size())) && write(payload);
}

void LTRawPhone::drain() {
    if (fd_ < 0 || closedByPeer_ || !reading_) {
        return;
    }
    uint8_t buffer[4096];
    while (true) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received_.insert(received_.end(), buffer, buffer + n);
            continue;
        }
        // 0 is an orderly end; a hard error such as a reset counts as closed too.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closedByPeer_ = true;
        }
        return;
    }
}

bool LTRawPhone::isDelivered() const {
    int queued = 0;
    // TIOCOUTQ counts bytes not yet acknowledged by the peer, so 0 means all have arrived there.
    return ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued == 0;
}

fnd::Data LTRawPhone::read(double seconds) {
    // Only bytes taken in during this call are returned; those a close check picked up earlier are
    // found in received() alone.
    const std::size_t before = received_.size();
    drain();
    if (seconds > 0) {
        fnd::test::eventually(
            [&] {
                drain();
                return received_.size() > before || closedByPeer_;
            },
            seconds);
    }
    return fnd::Data(received_.begin() + static_cast<std::ptrdiff_t>(before), received_.end());
}

bool LTRawPhone::isClosedByPeer() {
    const bool wasReading = reading_;
    // The end of the stream shows only after the bytes before it are read, so reading is switched
    // on for one drain even after stopReading.
    reading_ = true;
    drain();
    reading_ = wasReading;
    return closedByPeer_;
}

bool LTRawPhone::waitForClose(double seconds) {
    return fnd::test::eventually([this] { return isClosedByPeer(); }, seconds);
}

void LTRawPhone::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close, such as the destructor's, do nothing; the received bytes stay.
        fd_ = -1;
    }
}
