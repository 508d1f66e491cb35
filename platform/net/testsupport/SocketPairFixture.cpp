/*
 * Builds a connected TCP pair through a short-lived listener on loopback and owns both descriptors
 * until they are taken or closed. The constructor listens, connects, accepts and then drops the
 * listener; any failure closes what was opened and throws std::system_error. A descriptor of -1
 * means the end is no longer held, which makes closing it again harmless.
 */
#include "platform/net/testsupport/SocketPairFixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace net::test {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

SocketPairFixture::SocketPairFixture() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        fail("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the address lets the kernel choose a free port; getsockname writes it back, and
    // connect() below uses it.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close() may change errno, which fail() reads.
        const int saved = errno;
        ::close(listener);
        errno = saved;
        fail("listen on loopback");
    }
    // Blocking while connecting: the loopback handshake finishes inside connect() and accept() then has it.
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client_ < 0 || ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(listener);
        closeIfOpen(client_);
        errno = saved;
        fail("connect on loopback");
    }
    server_ = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int saved = errno;
    ::close(listener);
    if (server_ < 0) {
        closeIfOpen(client_);
        errno = saved;
        fail("accept on loopback");
    }
    ::fcntl(client_, F_SETFL, ::fcntl(client_, F_GETFL) | O_NONBLOCK);
}

SocketPairFixture::~SocketPairFixture() {
    closeIfOpen(client_);
    closeIfOpen(server_);
}

int SocketPairFixture::takeClient() {
    // Ownership passes to the caller; the destructor then finds -1 and leaves the descriptor
    // alone.
    const int fd = client_;
    client_ = -1;
    return fd;
}

int SocketPairFixture::takeServer() {
    const int fd = server_;
    server_ = -1;
    return fd;
}

void SocketPairFixture::closeClient() {
    closeIfOpen(client_);
}

void SocketPairFixture::closeServer() {
    closeIfOpen(server_);
}

void SocketPairFixture::resetClient() {
    if (client_ >= 0) {
        // Lingering switched on with a time of 0 makes close() drop unsent data and send RST.
        const linger abort{1, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    closeIfOpen(client_);
}

} // namespace net::test
