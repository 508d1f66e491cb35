#include "platform/audio/hal/desktop/DesktopServerDefaults.h"

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

namespace hal {
namespace {

using test::DesktopTestServer;

// A question on a connection of its own sees each change another client makes, and the source as well as the sink.
TEST(DesktopServerDefaults, ANewConnectionTellsTheDefaultsAnotherClientJustSet) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const std::string address = "unix:" + server.socketPath();
    const auto first = DesktopServerDefaults::ask(address, 30);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sink, server.defaultSink());
    EXPECT_FALSE(first->source.empty());

    ASSERT_EQ(server.run({"pactl", "load-module", "module-null-sink", "sink_name=ci_other"}), 0);
    ASSERT_TRUE(test::eventually([&] { return server.run({"pactl", "set-default-sink", "ci_other"}) == 0; }));
    ASSERT_TRUE(test::eventually([&] { return server.defaultSink() == "ci_other"; }));
    const auto moved = DesktopServerDefaults::ask(address, 30);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->sink, "ci_other");
}

// Nothing to ask is no answer, and the caller's wait is bounded either way.
TEST(DesktopServerDefaults, NoServerIsNoAnswer) {
    fnd::test::TemporaryHome home;
    EXPECT_FALSE(DesktopServerDefaults::ask("unix:" + home.file("no-server"), 30));
}

} // namespace
} // namespace hal
