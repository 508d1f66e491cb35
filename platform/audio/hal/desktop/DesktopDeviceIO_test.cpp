#include "platform/audio/hal/desktop/DesktopDeviceIO.h"

#include "platform/audio/hal/testsupport/DesktopTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace hal {
namespace {

using test::DesktopTestServer;

// A playing output whose quiet spells run on a clock the test moves, with its under-runs driven by hand. The stream
// is real, so the loaded machine may add an under-run of its own: the checks hold whatever the server adds.
TEST(DesktopDeviceIO, ARaisedTargetStepsBackDownToTheDefaultAfterQuietSpells) {
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    std::atomic<uint64_t> now{0};
    DesktopDeviceIO io(1);
    io.setTargetClock([&] { return now.load(); });
    std::vector<uint32_t> changes; // under the stream's lock
    io.setTargetChanged([&](uint32_t frames) { changes.push_back(frames); });
    DesktopDeviceIO::Format format;
    format.server = "unix:" + server.socketPath();
    format.device = DesktopTestServer::kOutputSink;
    format.targetFrames = 1440; // a raise remembered from an earlier run
    format.defaultTargetFrames = 480;
    ASSERT_TRUE(io.start(format));
    EXPECT_GE(io.targetFrames(), 1440u) << "the stream opens at the remembered target";

    io.lockCycles();
    for (int i = 0; i < 8; ++i) {
        io.underrun();
    }
    io.unlockCycles();
    EXPECT_EQ(io.targetFrames(), 3840u) << "raised to 80 ms and no further";

    for (int spell = 0; spell < 40 && io.targetFrames() > 480u; ++spell) {
        now += DesktopPlaybackTarget::kQuietNanos;
        io.lockCycles();
        io.relaxTarget();
        io.unlockCycles();
    }
    EXPECT_EQ(io.targetFrames(), 480u);
    EXPECT_TRUE(io.isRunning()) << "the stream plays on through every change of its target";

    io.lockCycles();
    const std::vector<uint32_t> seen = changes;
    io.unlockCycles();
    io.stop();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 480u);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 3840u);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 480u) << "never below the default";
    uint32_t before = 1440;
    for (uint32_t frames : seen) {
        EXPECT_TRUE(frames == before + 480 || frames + 480 == before) << before << " then " << frames;
        before = frames;
    }
}

} // namespace
} // namespace hal
