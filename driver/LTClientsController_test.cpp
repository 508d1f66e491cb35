#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

class LTClientsControllerTest : public DriverTest {
protected:
    // What the device loops back to its input at the frames of one cycle.
    std::vector<float> readBack(double sampleTime) {
        std::vector<float> input(kFrames * 6);
        PlugInIOCycleInfo info;
        info.inputTime = au::TimeStamp::withSampleTime(sampleTime);
        EXPECT_EQ(
            (**driver())
                .DoIOOperation(driver(), 3, 4, 0, kPlugInIOOperationReadInput, kFrames, &info, input.data(), nullptr),
            0);
        return input;
    }
    fnd::Value entry(std::initializer_list<std::pair<const std::string, fnd::Value>> fields) {
        return fnd::Value(fields);
    }
};

TEST_F(LTClientsControllerTest, ClientListFollowsTheClientsAndIsReported) {
    ListenerRecorder heard(device(), {fourcc("clst")});
    EXPECT_EQ(own(fourcc("clst")), fnd::Value::array());
    EXPECT_EQ(own(fourcc("gavc")), fnd::Value::array());

    auto first = makeApp(812, "org.example.first", Signal());
    auto second = makeApp(812, "", Signal());
    const fnd::Value list = own(fourcc("clst"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (fnd::Value{{"cpid", 812}, {"cbid", "org.example.first"}, {"cuid", first->clientID()}}));
    // No bundle identifier, no "cbid".
    EXPECT_EQ(list[1], (fnd::Value{{"cpid", 812}, {"cuid", second->clientID()}}));
    ASSERT_TRUE(heard.waitFor(fourcc("clst"), 2));

    second.reset();
    ASSERT_TRUE(heard.waitFor(fourcc("clst"), 3));
    EXPECT_EQ(own(fourcc("clst")).size(), 1u);
}

TEST_F(LTClientsControllerTest, VolumesMatchByProcessOrBundleAndKeepWhatWasApplied) {
    auto a = makeApp(812, "org.example.a", Signal());
    auto b = makeApp(812, "org.example.b", Signal());
    auto c = makeApp(900, "org.example.b", Signal());
    auto volumes = [&] {
        std::vector<int64_t> out;
        const fnd::Value list = own(fourcc("gavc"));
        for (size_t i = 0; i < list.size(); ++i) {
            out.push_back(list[i]["rvol"].intValue());
        }
        return out;
    };
    EXPECT_EQ(volumes(), (std::vector<int64_t>{100, 100, 100}));
    ListenerRecorder heard(device(), {fourcc("gavc")});

    // Both clients of process 812.
    ASSERT_EQ(setOwn(fourcc("gavc"), fnd::Array{entry({{"cpid", 812}, {"rvol", 50}})}), 0);
    EXPECT_EQ(volumes(), (std::vector<int64_t>{50, 50, 100}));
    // Every record of a bundle, whatever its process.
    ASSERT_EQ(setOwn(fourcc("gavc"), fnd::Array{entry({{"cbid", "org.example.b"}, {"rvol", 10}})}), 0);
    EXPECT_EQ(volumes(), (std::vector<int64_t>{50, 10, 10}));

    // The first bad dictionary ends the write; what came before it stays, and is reported.
    struct BadCase {
        fnd::Value entry;
    };
    for (const auto& bad : {BadCase{entry({{"rvol", 50}})}, BadCase{entry({{"cpid", 812}, {"rvol", 101}})},
                            BadCase{entry({{"cpid", 812}})}, BadCase{entry({{"cpid", 812}, {"rvol", -1}})}}) {
        SCOPED_TRACE(bad.entry.description());
        EXPECT_EQ(setOwn(fourcc("gavc"), fnd::Array{entry({{"cpid", 900}, {"rvol", 70}}), bad.entry}),
                  kAudioHardwareUnspecifiedError);
        EXPECT_EQ(volumes(), (std::vector<int64_t>{50, 10, 70}));
    }
    EXPECT_EQ(setOwn(fourcc("gavc"), fnd::Array{entry({{"rvol", 30}})}), kAudioHardwareUnspecifiedError);
    EXPECT_EQ(setOwn(fourcc("gavc"), "50"), kAudioHardwareUnspecifiedError);
    heard.settle(host());
    EXPECT_EQ(heard.count(fourcc("gavc")), 6u);
    // An empty array succeeds and reports nothing.
    ASSERT_EQ(setOwn(fourcc("gavc"), fnd::Value::array()), 0);
    heard.settle(host());
    EXPECT_EQ(heard.count(fourcc("gavc")), 6u);

    // A record added again under its id starts at full volume.
    PlugInClientInfo info{a->clientID(), 812, true, "org.example.a"};
    ASSERT_EQ((**driver()).AddDeviceClient(driver(), 3, &info), 0);
    EXPECT_EQ(volumes(), (std::vector<int64_t>{100, 10, 70}));
}

TEST_F(LTClientsControllerTest, ClientVolumeFollowsTheSquareLawWhenApplied) {
    auto app = makeApp(812, "org.example.tone", Signal::constant(0.8f));
    ASSERT_EQ(app->start(), 0);
    ASSERT_EQ(setOwn(fourcc("gavc"), fnd::Array{entry({{"cpid", 812}, {"rvol", 50}})}), 0);

    // Not applied: the ring gets the buffer as played.
    ASSERT_TRUE(host().runCycles(device(), 2));
    EXPECT_FLOAT_EQ(readBack(kFrames)[0], 0.8f);

    struct VolumeCase {
        int rvol;
        float scalar;
    };
    ASSERT_EQ(setOwn(fourcc("vcas"), "1"), 0);
    // Cycle k writes the frames from (k + 1) buffers on; two cycles ran.
    double next = 3 * kFrames;
    for (const auto& v : {VolumeCase{50, 0.25f}, VolumeCase{10, 0.01f}, VolumeCase{100, 1.0f}, VolumeCase{0, 0.0f}}) {
        SCOPED_TRACE(v.rvol);
        ASSERT_EQ(setOwn(fourcc("gavc"), fnd::Array{entry({{"cpid", 812}, {"rvol", v.rvol}})}), 0);
        ASSERT_TRUE(host().runCycles(device(), 1));
        const auto frames = readBack(next);
        next += kFrames;
        for (uint32_t c = 0; c < 6; ++c) {
            EXPECT_FLOAT_EQ(frames[c], app->valueAt(0, c, 44100) * v.scalar) << c;
        }
    }
}

TEST_F(LTClientsControllerTest, ActiveClientsAreTheClientsOfTheLastClosedWindow) {
    ListenerRecorder heard(device(), {fourcc("acls")});
    auto five = makeApp(5, "org.example.five", Signal());
    auto nine = makeApp(9, "org.example.nine", Signal());
    auto list = [&] {
        std::vector<int64_t> ids;
        const fnd::Value value = own(fourcc("acls"));
        for (size_t i = 0; i < value.size(); ++i) {
            ids.push_back(value[i].intValue());
        }
        return ids;
    };
    ASSERT_EQ(nine->start(), 0);
    ASSERT_EQ(five->start(), 0);
    EXPECT_TRUE(list().empty());

    // The first window closes at the first I/O after 2 seconds, with the clients in the order they first did I/O.
    host().advance(1.9);
    EXPECT_TRUE(list().empty());
    host().advance(0.2);
    const std::vector<int64_t> both = {five->clientID(), nine->clientID()};
    EXPECT_EQ(list(), both);
    ASSERT_TRUE(heard.waitFor(fourcc("acls"), 1));

    // The same clients in the next window: nothing to report.
    host().advance(2.1);
    heard.settle(host());
    EXPECT_EQ(heard.count(fourcc("acls")), 1u);

    // A window with one of them only is a change.
    five->stop();
    host().advance(2.1);
    host().advance(2.1);
    EXPECT_EQ(list(), std::vector<int64_t>{nine->clientID()});
    ASSERT_TRUE(heard.waitFor(fourcc("acls"), 2));

    // Nothing closes a window while nobody does I/O.
    nine->stop();
    host().advance(5);
    EXPECT_EQ(list(), std::vector<int64_t>{nine->clientID()});
}

TEST_F(LTClientsControllerTest, SoundSetsIOActiveExceptTheHostPlayersWhileItIsInactive) {
    ListenerRecorder heard(device(), {fourcc("ioac")});
    struct ActivityCase {
        const char* name;
        float level;
        bool hostPlayer;
        bool hostPlayerActive;
        bool sets;
    };
    const ActivityCase cases[] = {
        {"silence", 0.0f, false, true, false},
        // Negative sound: only the first two samples' check sees it.
        {"negative", -0.5f, false, true, true},
        {"negative host player, inactive", -0.5f, true, false, false},
        {"negative host player, active", -0.5f, true, true, true},
        // Positive sound reaches the ring's own check, which ignores who played it.
        {"positive host player, inactive", 0.5f, true, false, true},
    };
    int32_t pid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setOwn(fourcc("ioac"), "0"), 0);
        ASSERT_EQ(setOwn(fourcc("hbid"), c.hostPlayer ? "org.example.host" : "org.example.other"), 0);
        ASSERT_EQ(setOwn(fourcc("hpac"), c.hostPlayerActive ? "1" : "0"), 0);
        heard.settle(host());
        heard.clear();
        auto app = makeApp(pid++, "org.example.host", Signal::constant(c.level));
        ASSERT_EQ(app->start(), 0);
        ASSERT_TRUE(host().runCycles(device(), 2));
        app.reset();
        EXPECT_EQ(ownString(fourcc("ioac")), c.sets ? "1" : "0");
        heard.settle(host());
        EXPECT_EQ(heard.count(fourcc("ioac")), c.sets ? 1u : 0u);
    }
}

} // namespace
} // namespace drivertest
