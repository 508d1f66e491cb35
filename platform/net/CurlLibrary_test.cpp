#include "platform/net/CurlLibrary.h"

#include "platform/foundation/Process.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using test::LoopbackServer;

// The probe links the library without libcurl or libssl, as the player does: a session made at start maps neither,
// and the first request opens them and fetches through them.
TEST(CurlLibraryTest, LibcurlIsMappedOnlyFromTheFirstRequest) {
    LoopbackServer server;
    server.route("/hello", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {}, "hello");
    });

    fnd::Process::Options options;
    options.arguments = {ORVO_NET_LAZYLOAD_PROBE, server.url("/hello")};
    options.timeout = 60.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_EQ(result->standardOutput, "mapped-at-start 0\n"
                                      "status 200 error 0\n"
                                      "mapped-after-request 1\n");
}

TEST(CurlLibraryTest, AMissingLibrarySaysTheNetworkIsUnavailable) {
    std::vector<void*> handles;
    const std::string failure =
        CurlLibrary::openLibraries({"libc.so.6", "liborvo-no-such-transfer.so.4", "libm.so.6"}, handles);
    EXPECT_EQ(failure.rfind("network unavailable: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("liborvo-no-such-transfer.so.4"), std::string::npos) << failure;
    EXPECT_EQ(handles.size(), 1u) << "it stops at the first library it cannot open";
}

TEST(CurlLibraryTest, LoadingResolvesEveryForwardedFunction) {
    ASSERT_EQ(CurlLibrary::load(), "");
    EXPECT_NE(CurlLibrary::function(0), nullptr);
}

} // namespace
} // namespace net
