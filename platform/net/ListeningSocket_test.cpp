/*
 * Exercises ListeningSocket with real connections over loopback, client and server sharing one
 * thread. A client's connect() completes in the kernel's queue before anything is accepted, so a
 * test can connect first and turn the main run loop afterwards. Ports are chosen by the system,
 * which keeps the tests clear of fixed numbers. The cases cover the run loop modes, failed binds,
 * closing, a missing handler, a handler that destroys its socket, and a shortage of descriptors.
 */
#include "platform/net/ListeningSocket.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace net {
namespace {

// A blocking client socket connected to 127.0.0.1:port; -1 when refused.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // Blocks only until the kernel has finished the handshake, not until acceptReady() runs, so
    // calling it on the loop's own thread does not deadlock.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client's local port is the peer port seen on the accepted end, so comparing this with
// peerPort() shows that two descriptors are the ends of one connection.
std::uint16_t localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::uint16_t peerPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// The figure also includes the "." and ".." entries and the descriptor opendir() itself uses.
// These are the same on each call, so only the difference between two counts means something.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// Turns the main loop in one mode only, so that a source registered for other modes would not be served.
bool pumpInMode(const char* mode, const std::function<bool()>& done) {
    // Real time, as a generous bound that turns a connection that never arrives into a failure
    // instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce(mode);
    }
    return true;
}

TEST(ListeningSocketTest, PortZeroGivesAReachablePortWhoseAcceptsArriveOnTheLoopInEveryCommonMode) {
    ListeningSocket socket;
    std::vector<int> accepted;
    bool allOnMain = true;
    socket.setAcceptHandler([&](int fd) {
        allOnMain = allOnMain && fnd::DispatchQueue::isMainThread();
        accepted.push_back(fd);
    });
    ASSERT_TRUE(socket.acceptOnPort(0, fnd::RunLoop::main()));
    ASSERT_TRUE(socket.isListening());
    ASSERT_NE(socket.port(), 0);

    std::vector<int> clients;
    // Each mode gets a fresh connection, pumped in that mode alone, so a source missing from one
    // of them fails under that mode's name in the trace.
    for (const char* mode : {fnd::kDefaultRunLoopMode, fnd::kModalPanelRunLoopMode, fnd::kEventTrackingRunLoopMode}) {
        SCOPED_TRACE(mode);
        const int client = connectTo(socket.port());
        ASSERT_GE(client, 0);
        clients.push_back(client);
        // One accept is expected per client so far, so `accepted.back()` below belongs to the
        // client just made.
        ASSERT_TRUE(pumpInMode(mode, [&] { return accepted.size() == clients.size(); }));
        const int fd = accepted.back();
        EXPECT_EQ(peerPort(fd), localPort(client)) << "the handler got the connection the client made";
        EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_TRUE(allOnMain);
    for (int fd : accepted) {
        ::close(fd);
    }
    for (int fd : clients) {
        ::close(fd);
    }
}

TEST(ListeningSocketTest, APortInUseFailsAndLeavesNothingOpen) {
    ListeningSocket first;
    ASSERT_TRUE(first.acceptOnPort(0));
    // Taken while `first` is already listening, so its own descriptor is part of the baseline.
    const std::size_t before = openDescriptorCount();

    ListeningSocket second;
    // SO_REUSEADDR does not help here: Linux still refuses to bind a port on which another socket
    // is listening.
    EXPECT_FALSE(second.acceptOnPort(first.port()));
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(second.port(), 0);
    EXPECT_FALSE(first.acceptOnPort(0)) << "a socket listens on one port at a time";
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_TRUE(first.isListening());
}

TEST(ListeningSocketTest, CloseStopsListeningButKeepsAcceptedConnections) {
    ListeningSocket socket;
    int accepted = -1;
    socket.setAcceptHandler([&](int fd) { accepted = fd; });
    ASSERT_TRUE(socket.acceptOnPort(0));
    // Saved because port() returns 0 once the socket is closed.
    const std::uint16_t port = socket.port();
    const int client = connectTo(port);
    // The connection must be accepted before the close; one still waiting in the queue would go
    // down with the listening socket.
    ASSERT_TRUE(fnd::test::eventually([&] { return accepted >= 0; }));

    socket.close();
    EXPECT_FALSE(socket.isListening());
    EXPECT_EQ(connectTo(port), -1) << "nothing listens after close()";
    // A byte sent from the accepted end and received by the client shows that the connection
    // outlived the listener.
    ASSERT_EQ(::send(accepted, "x", 1, MSG_NOSIGNAL), 1);
    char byte = 0;
    EXPECT_EQ(::recv(client, &byte, 1, 0), 1);
    ::close(accepted);
    ::close(client);
}

TEST(ListeningSocketTest, WithoutAHandlerAConnectionIsClosed) {
    ListeningSocket socket;
    ASSERT_TRUE(socket.acceptOnPort(0));
    const int client = connectTo(socket.port());
    ASSERT_GE(client, 0);
    char byte = 0;
    // recv() gives 0 only at the end of the stream. While the connection is open and silent it
    // gives -1, so the wait goes on until the server side has closed.
    EXPECT_TRUE(fnd::test::eventually([&] { return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0; }));
    ::close(client);
}

TEST(ListeningSocketTest, AHandlerMayDestroyTheSocketWhileConnectionsWait) {
    auto socket = std::make_unique<ListeningSocket>();
    int calls = 0;
    socket->setAcceptHandler([&](int fd) {
        ++calls;
        ::close(fd);
        // Destroys the ListeningSocket while acceptReady() is still on the stack; the locked State
        // and the copied handler pointer keep this lambda valid until it returns.
        socket.reset();
    });
    ASSERT_TRUE(socket->acceptOnPort(0));
    const int first = connectTo(socket->port());
    // Both clients are queued before the loop turns, so the second is waiting when the handler
    // destroys the socket during the first accept.
    const int second = connectTo(socket->port());
    ASSERT_TRUE(fnd::test::eventually([&] { return socket == nullptr; }));
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(calls, 1) << "no accept after the socket is gone";
    ::close(first);
    ::close(second);
}

TEST(ListeningSocketTest, AConnectionWaitingOutADescriptorShortageIsTakenOnceDescriptorsAreFree) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers check each first-seen type's table through a pipe of their own: with no descriptor left they
    // report every such check as a fault.
    GTEST_SKIP() << "a descriptor shortage misleads the sanitizers' own checks";
#endif
    ListeningSocket socket;
    int accepted = -1;
    socket.setAcceptHandler([&](int fd) { accepted = fd; });
    ASSERT_TRUE(socket.acceptOnPort(0));
    const std::uint16_t port = socket.port();

    // The lowest free descriptor number becomes the limit, so the accept finds none left.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The limit is one above the highest number allowed. If 0 to 9 are in use, `lowestFree` is 10:
    // the client takes 10, the limit becomes 10, and accept4() has no number left and fails with
    // EMFILE. Descriptors already open keep working.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    const int client = connectTo(port); // its descriptor is taken before the limit drops
    ASSERT_GE(client, 0);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    // Kept aside so that the limit is restored before the expectations run.
    const int acceptedWhileShort = accepted;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(acceptedWhileShort, -1);
    // No new client connects here: the connection left in the queue must be picked up when the
    // pause ends and the descriptor is watched again.
    EXPECT_TRUE(fnd::test::eventually([&] { return accepted >= 0; })) << "accepting resumes by itself";
    EXPECT_EQ(peerPort(accepted), localPort(client));
    ::close(accepted);
    ::close(client);
}

} // namespace
} // namespace net
