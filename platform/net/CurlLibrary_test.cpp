#include "platform/net/CurlLibrary.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <gtest/gtest.h>

#include <filesystem>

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

// A library that is not libcurl stands under libcurl's name where the loader looks first: the request still has its
// one completion, with the reason, and nothing reaches the server.
TEST(CurlLibraryTest, WithoutLibcurlARequestEndsWithTheReason) {
    fnd::test::TemporaryHome folder("orvo-net-nocurl");
    const std::string impostor = fnd::SharedLibrary::loadedPath("libm.so.6");
    ASSERT_FALSE(impostor.empty());
    std::filesystem::copy_file(impostor, folder.file("libcurl.so.4"));
    LoopbackServer server;

    fnd::Process::Options options;
    options.arguments = {ORVO_NET_LAZYLOAD_PROBE, server.url("/hello")};
    options.environment = {{"LD_LIBRARY_PATH", folder.path()}};
    options.timeout = 60.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_NE(
        result->standardOutput.find("status 0 error -1 network unavailable: libcurl.so.4 has no curl_global_init\n"),
        std::string::npos)
        << result->standardOutput;
    EXPECT_TRUE(server.requests().empty());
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
