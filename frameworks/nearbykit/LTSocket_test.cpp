/*
 * Drives LTSocket over a real loopback connection and over a socket pair. The first test follows
 * one connection from listening, through the accept callback, to two answers read back by the
 * client, and then tears it down. The second reads a text line off a stream, then lets a read run
 * into its timeout on a manual clock. Results come through callbacks, so the tests poll for them
 * with a bound before checking.
 */
#include "frameworks/nearbykit/LTSocket.h"

#include "frameworks/nearbykit/LTSocketDelegate.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/LineReader.h"
#include "platform/net/testsupport/SocketPairFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class Accepted : public LTSocketDelegate {
public:
    void socketDidAcceptNewSocket(LTSocket&, int fd) override { descriptors.push_back(fd); }
    std::vector<int> descriptors;
};

TEST(LTSocket, ListensOnceAndHandsEachConnectionToItsDelegate) {
    LTSocket socket;
    Accepted delegate;
    socket.setDelegate(&delegate);
    // Port 0 lets the system pick a free port, so runs side by side do not collide; port() must
    // then report the one picked.
    ASSERT_TRUE(socket.acceptOnPort(0));
    EXPECT_NE(socket.port(), 0);
    EXPECT_FALSE(socket.acceptOnPort(0)) << "already listening";

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(socket.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(fnd::test::eventually([&] { return delegate.descriptors.size() == 1; }, 20));

    // The older 4-byte answer, in the machine's order.
    ASSERT_TRUE(LTSocket::sendAcceptInfo(true, delegate.descriptors[0]));
    ASSERT_TRUE(LTSocket::sendAcceptInfo(false, delegate.descriptors[0]));
    // 7 is neither answer, so a slot that was never written would show.
    uint32_t answers[2] = {7, 7};
    // Peeking leaves the bytes queued, so a poll that sees only the first 4 of the 8 consumes
    // nothing.
    ASSERT_TRUE(fnd::test::eventually([&] { return ::recv(client, answers, sizeof answers, MSG_PEEK) == 8; }, 20));
    ASSERT_EQ(::recv(client, answers, sizeof answers, 0), 8);
    EXPECT_EQ(answers[0], 1u);
    EXPECT_EQ(answers[1], 0u);

    LTSocket::closeSocketWithDescriptor(delegate.descriptors[0]);
    ::close(client);
    socket.closeSocket();
    EXPECT_FALSE(socket.isListening());
    EXPECT_EQ(socket.port(), 0);
}

TEST(LTSocket, TheContextLineIsReadUpToItsLineFeedAndNoFurther) {
    fnd::ScopedManualClock clock;
    net::test::SocketPairFixture pair;
    const std::string sent = "1.5-My-Phone\n";
    ASSERT_EQ(::send(pair.client(), sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    // Sent right behind the line: a reader that fetched ahead would swallow this byte.
    ASSERT_EQ(::send(pair.client(), "\x14", 1, 0), 1);
    // The outer optional tells whether the callback ran, the inner one whether it brought a line.
    std::optional<std::optional<std::string>> result;
    auto reader = LTSocket::readContextInfoFromSocket(pair.server(), [&](auto line) { result = line; });
    ASSERT_TRUE(fnd::test::eventually([&] { return result.has_value(); }, 20));
    EXPECT_EQ(*result, std::optional<std::string>("1.5-My-Phone"));
    char next = 0;
    EXPECT_EQ(::recv(pair.server(), &next, 1, 0), 1);
    EXPECT_EQ(next, '\x14') << "the byte behind the line stays for the stream";

    // Both the line and the byte behind it are consumed by now, so this read finds nothing and can
    // only time out.
    result.reset();
    auto silent = LTSocket::readContextInfoFromSocket(pair.server(), [&](auto line) { result = line; });
    // Stops 0.1 short of the limit, where nothing may be reported yet; the next 0.2 goes 0.1 past
    // it.
    clock->advance(LTSocket::kContextInfoTimeout - 0.1);
    fnd::RunLoop::main().runOnce();
    EXPECT_FALSE(result.has_value());
    clock->advance(0.2);
    ASSERT_TRUE(fnd::test::eventually([&] { return result.has_value(); }, 20));
    EXPECT_EQ(*result, std::nullopt);
}

} // namespace
