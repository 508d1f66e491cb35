/*
 * Checks sendAll over a connected socket pair: a four-byte message arrives whole, and a reset peer
 * or a bad descriptor gives false.
 */
#include "platform/net/SendAll.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/testsupport/SocketPairFixture.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>

namespace net {
namespace {

TEST(SendAllTest, SendsTheBytesInOneGoAndFailsQuietlyOnAGoneSocket) {
    struct sigaction previous {};
    struct sigaction byDefault {};
    // Under the default action a SIGPIPE would kill the test process, so a send that raised one
    // could not go unnoticed.
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, &previous);

    test::SocketPairFixture fixture;
    const std::uint32_t accepted = 1;
    EXPECT_TRUE(sendAll(fixture.server(), &accepted, sizeof accepted));
    std::uint32_t received = 0;
    ASSERT_TRUE(fnd::test::eventually(
        [&] { return ::recv(fixture.client(), &received, sizeof received, MSG_DONTWAIT) == sizeof received; }));
    EXPECT_EQ(received, 1u);

    fixture.resetClient();
    EXPECT_FALSE(sendAll(fixture.server(), &accepted, sizeof accepted));
    // send fails here with EBADF, which the EINTR loop does not retry.
    EXPECT_FALSE(sendAll(-1, &accepted, sizeof accepted));

    ::sigaction(SIGPIPE, &previous, nullptr);
}

} // namespace
} // namespace net
