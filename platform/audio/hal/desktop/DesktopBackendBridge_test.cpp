// The bridge's sink on the test server: it stands for the virtual device, carries the user's volume and mute both
// ways, comes back with the server and leaves nothing behind.
#include "platform/audio/hal/desktop/DesktopBackendTest.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hal {
namespace {

using namespace backendtest;

// In the process with the bridge, what a real device plays follows the bridge sink's volume and mute (the desktop's
// default output while the program runs) on its own stream, and the real sink keeps its own volume.
TEST_F(DesktopBackendTest, ARealDevicesOutputFollowsTheBridgeSinksVolumeAndMute) {
    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    ASSERT_EQ(server.run({"pactl", "set-sink-volume", "orvo3d.OrvoAudio", "30%"}), 0);
    const std::string realVolume = serverSays(server, {"pactl", "get-sink-volume", "ci_out"});
    const ObjectID d = device("ci_out");
    CountingProc cycles;
    IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(d, &CountingProc::run, &cycles, proc), kAudioHardwareNoError);
    ASSERT_EQ(system.start(d, proc), kAudioHardwareNoError);
    auto inputs = [&] { return serverSays(server, {"pactl", "list", "sink-inputs"}); };
    EXPECT_TRUE(eventually([&] { return inputs().find("30%") != std::string::npos; })) << inputs();
    ASSERT_EQ(server.run({"pactl", "set-sink-mute", "orvo3d.OrvoAudio", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return inputs().find("Mute: yes") != std::string::npos; })) << inputs();
    EXPECT_EQ(serverSays(server, {"pactl", "get-sink-volume", "ci_out"}), realVolume);
    EXPECT_EQ(system.stop(d, proc), kAudioHardwareNoError);
    EXPECT_EQ(system.destroyIOProcID(d, proc), kAudioHardwareNoError);
    EXPECT_EQ(serverSays(server, {"pactl", "get-sink-volume", "ci_out"}), realVolume);
}

TEST_F(DesktopBackendTest, TheBridgesSinkStandsForTheVirtualDeviceAndLeavesNothingBehind) {
    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    EXPECT_TRUE(backend->isBridgeLoaded());
    const std::string sinks = serverSays(server, {"pactl", "list", "sinks"});
    EXPECT_NE(sinks.find("orvo3d.OrvoAudio"), std::string::npos);
    EXPECT_NE(sinks.find("orvo.owner.pid = \"" + std::to_string(::getpid()) + "\""), std::string::npos) << sinks;
    EXPECT_EQ(backend->deviceWithUID("orvo3d.OrvoAudio"), kAudioObjectUnknown) << "no device of its own";

    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, defaultOutput), kVirtualDevice);
    EXPECT_NE(serverSays(server, {"pactl", "get-default-sink"}).find("orvo3d.OrvoAudio"), std::string::npos);

    backend->stopBridge();
    EXPECT_FALSE(backend->isBridgeLoaded());
    const std::string modules = serverSays(server, {"pactl", "list", "short", "modules"});
    EXPECT_EQ(modules.find("orvo3d"), std::string::npos) << modules;
    // Where the back end found the server's defaults stale it reads them again on a new connection first.
    EXPECT_TRUE(eventually([&] { return get<ObjectID>(kAudioObjectSystemObject, defaultOutput) == device("ci_out"); }))
        << "the default output is " << get<ObjectID>(kAudioObjectSystemObject, defaultOutput);
}

TEST_F(DesktopBackendTest, SinksOfOwnersThatEndedGoAtStartAndThoseOfRunningOwnersNever) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const uint64_t childStart = DesktopOwner::startTimeOf(child);
    ::waitpid(child, nullptr, 0);
    auto load = [&](const std::string& name, pid_t pid, uint64_t start) {
        return server.run({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                           "sink_properties='orvo.owner.pid=" + std::to_string(pid) +
                               " orvo.owner.start=" + std::to_string(start) + "'"});
    };
    ASSERT_EQ(load("orvo3d.Crashed", child, childStart), 0);
    ASSERT_EQ(load("orvo3d.Running", server.pid(), DesktopOwner::startTimeOf(server.pid())), 0);
    // Streams of the dead owner's sink go back to a real one.
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.1, 20.0));
    const pid_t player = server.spawn({"paplay", "-d", "orvo3d.Crashed", wav});
    ASSERT_TRUE(eventually([&] {
        return serverSays(server, {"pactl", "list", "short", "sink-inputs"}).find("\t") != std::string::npos;
    }));
    ASSERT_TRUE(backend->sync());

    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    const std::string sinks = serverSays(server, {"pactl", "list", "short", "sinks"});
    EXPECT_EQ(sinks.find("orvo3d.Crashed"), std::string::npos) << sinks;
    EXPECT_NE(sinks.find("orvo3d.Running"), std::string::npos) << sinks;
    EXPECT_NE(sinks.find("orvo3d.OrvoAudio"), std::string::npos) << sinks;
    const std::string inputs = serverSays(server, {"pactl", "list", "sink-inputs"});
    EXPECT_NE(inputs.find("Sink: "), std::string::npos) << "the player still plays, elsewhere: " << inputs;
    server.end(player);
    backend->stopBridge();
}

// The volume and mute the user gave the bridge's sink (the volume keys, while it is the default) come back with it
// after the server restarts, instead of the full volume a new sink starts at.
TEST_F(DesktopBackendTest, TheBridgesSinkComesBackWithTheServerAndIsTheDefaultAgainAtTheUsersVolume) {
    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
    ASSERT_EQ(server.run({"pactl", "set-sink-volume", "orvo3d.OrvoAudio", "40%"}), 0);
    ASSERT_EQ(server.run({"pactl", "set-sink-mute", "orvo3d.OrvoAudio", "1"}), 0);
    ASSERT_TRUE(backend->sync());
    server.kill();
    ASSERT_TRUE(eventually([&] { return !backend->isReady(); }));
    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(eventually([&] {
        return backend->isBridgeLoaded() && get<ObjectID>(kAudioObjectSystemObject, defaultOutput) == kVirtualDevice;
    }));
    EXPECT_NE(serverSays(server, {"pactl", "get-default-sink"}).find("orvo3d.OrvoAudio"), std::string::npos);
    auto volume = [&] { return serverSays(server, {"pactl", "get-sink-volume", "orvo3d.OrvoAudio"}); };
    auto mute = [&] { return serverSays(server, {"pactl", "get-sink-mute", "orvo3d.OrvoAudio"}); };
    EXPECT_TRUE(eventually([&] { return volume().find("40%") != std::string::npos; })) << volume();
    EXPECT_TRUE(eventually([&] { return mute().find("yes") != std::string::npos; })) << mute();
    backend->stopBridge();
}

// Handing the default output back to the user's sink carries the bridge sink's volume and mute to it, so the sound
// neither jumps louder nor comes back unmuted as the program lets go; choosing the bridge's sink leaves the user's
// sink alone.
TEST_F(DesktopBackendTest, HandingTheDefaultOutputBackCarriesTheBridgesVolumeAndMuteToTheUsersSink) {
    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    auto volume = [&] { return serverSays(server, {"pactl", "get-sink-volume", "ci_out"}); };
    auto mute = [&] { return serverSays(server, {"pactl", "get-sink-mute", "ci_out"}); };
    const std::string before = volume();
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
    ASSERT_EQ(server.run({"pactl", "set-sink-volume", "orvo3d.OrvoAudio", "50%"}), 0);
    ASSERT_TRUE(backend->sync());
    EXPECT_EQ(volume(), before) << "the user's sink is not touched while the program holds the default";

    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "heard");
        ASSERT_EQ(server.run({"pactl", "set-sink-mute", "ci_out", muted ? "0" : "1"}), 0);
        ASSERT_EQ(server.run({"pactl", "set-sink-volume", "ci_out", "100%"}), 0);
        ASSERT_EQ(server.run({"pactl", "set-sink-mute", "orvo3d.OrvoAudio", muted ? "1" : "0"}), 0);
        ASSERT_TRUE(backend->sync());
        ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, device("ci_out")), kAudioHardwareNoError);
        EXPECT_NE(volume().find("50%"), std::string::npos) << volume();
        EXPECT_NE(mute().find(muted ? "yes" : "no"), std::string::npos) << mute();
        // Taken again: the next hand-back carries again.
        ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
    }
    // Quitting unloads the sink while it is the default: the server's fallback gets its level.
    ASSERT_EQ(server.run({"pactl", "set-sink-volume", "ci_out", "100%"}), 0);
    ASSERT_EQ(server.run({"pactl", "set-sink-mute", "orvo3d.OrvoAudio", "0"}), 0);
    ASSERT_EQ(server.run({"pactl", "set-sink-volume", "orvo3d.OrvoAudio", "30%"}), 0);
    ASSERT_TRUE(backend->sync());
    backend->stopBridge();
    EXPECT_TRUE(eventually([&] { return volume().find("30%") != std::string::npos; })) << volume();
    EXPECT_NE(mute().find("no"), std::string::npos) << mute();
    // Between real sinks, with the program gone, nothing is carried.
    ASSERT_EQ(server.run({"pactl", "set-sink-volume", "ci_out", "80%"}), 0);
    ASSERT_TRUE(backend->sync());
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, device("ci_out")), kAudioHardwareNoError);
    EXPECT_NE(volume().find("80%"), std::string::npos) << volume();
}

// The default output has one volume, the one the user sees: as the bridge's sink becomes the default it takes the
// user's sink's level and mute, and the user's sink plays at unity meanwhile (keeping its balance), so that lowering
// the bridge does not multiply with a level left on the user's sink; quitting carries the bridge's level back.
TEST_F(DesktopBackendTest, TheBridgesSinkTakesTheUsersLevelAtTheStartAndTheUsersSinkPlaysAtUnityMeanwhile) {
    auto muted = [&](const std::string& sink) {
        return serverSays(server, {"pactl", "get-sink-mute", sink}).find("yes") != std::string::npos;
    };
    // Each channel's percentage.
    auto percents = [&](const std::string& sink) {
        const std::string said = serverSays(server, {"pactl", "get-sink-volume", sink});
        std::vector<int> channels;
        static const std::regex percent("/\\s*([0-9]+)%");
        for (auto it = std::sregex_iterator(said.begin(), said.end(), percent); it != std::sregex_iterator(); ++it) {
            channels.push_back(std::stoi((*it)[1]));
        }
        return channels;
    };
    using Channels = std::vector<int>;
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    struct Row {
        int left;
        int right;
        bool mute;
        int lowered;
    };
    int start = 0;
    for (const Row& row : {Row{40, 40, false, 25}, Row{60, 45, true, 35}}) {
        SCOPED_TRACE(std::to_string(row.left) + "% / " + std::to_string(row.right) + "%");
        // A sink name of its own each time: PipeWire's session manager would put the level it stored for the last
        // bridge of that name on the new one.
        DesktopBackend::BridgeOptions options = bridgeOptions();
        options.sinkName += std::to_string(++start);
        const std::string bridgeSink = options.sinkName;
        ASSERT_EQ(server.run({"pactl", "set-sink-volume", "ci_out", std::to_string(row.left) + "%",
                              std::to_string(row.right) + "%"}),
                  0);
        ASSERT_EQ(server.run({"pactl", "set-sink-mute", "ci_out", row.mute ? "1" : "0"}), 0);
        ASSERT_TRUE(backend->sync());
        ASSERT_EQ(backend->startBridge(options), kAudioHardwareNoError);
        ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
        EXPECT_TRUE(eventually([&] {
            return percents(bridgeSink) == Channels{row.left, row.left};
        })) << ::testing::PrintToString(percents(bridgeSink));
        EXPECT_EQ(muted(bridgeSink), row.mute);
        // At unity, in the user's balance, and heard.
        EXPECT_TRUE(eventually([&] {
            const Channels users = percents("ci_out");
            return users.size() == 2 && users[0] == 100 && (row.left == row.right) == (users[1] == 100);
        })) << ::testing::PrintToString(percents("ci_out"));
        EXPECT_FALSE(muted("ci_out"));

        // The user lowers the default output: the user's sink stays at unity.
        ASSERT_EQ(server.run({"pactl", "set-sink-volume", bridgeSink, std::to_string(row.lowered) + "%"}), 0);
        ASSERT_TRUE(backend->sync());
        EXPECT_EQ(percents("ci_out").front(), 100);

        // Quitting: the user's sink gets the level the user last set, in its balance.
        backend->stopBridge();
        EXPECT_TRUE(eventually([&] { return percents("ci_out").front() == row.lowered; }))
            << ::testing::PrintToString(percents("ci_out"));
        EXPECT_EQ(percents("ci_out").back() < row.lowered, row.left != row.right);
        EXPECT_EQ(muted("ci_out"), row.mute);
        ASSERT_TRUE(eventually([&] { return server.defaultSink() == "ci_out"; }));
    }
}

// A server that is still starting (or the socket a killed one left) takes a connection and drops it before the
// handshake: it stands at the server's socket until it has turned one attempt away.
class DroppingSocket {
public:
    explicit DroppingSocket(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        std::filesystem::remove(path_);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 4) == 0;
        if (listening_) {
            thread_ = std::thread([this] {
                while (!stop_) {
                    pollfd p{fd_, POLLIN, 0};
                    if (::poll(&p, 1, 50) > 0) {
                        if (const int client = ::accept(fd_, nullptr, nullptr); client >= 0) {
                            ::close(client);
                            ++dropped_;
                        }
                    }
                }
            });
        }
    }
    ~DroppingSocket() { close(); }
    bool listening() const { return listening_; }
    unsigned dropped() const { return dropped_; }
    // Leaves the socket's place to the real server.
    void close() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            std::filesystem::remove(path_);
        }
    }

private:
    std::string path_;
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> dropped_{0};
    std::thread thread_;
};

// Attempts that never reached the server say nothing about what the default was: the sink that was the default
// before the loss is the default again, however many attempts it took to get back.
TEST_F(DesktopBackendTest, TheBridgesSinkIsTheDefaultAgainAfterAttemptsThatNeverReachedTheServer) {
    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
    if (server.kind() == DesktopTestServer::Kind::PipeWire) {
        // A server that ran a while has its session manager's note of the choice, which it puts back after a
        // restart; a kill within moments of the choice would leave the note before it, which then overrules it.
        const std::string note = server.homeDirectory() + "/.local/state/wireplumber/default-nodes";
        ASSERT_TRUE(eventually([&] {
            std::ifstream in(note);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("default.configured.audio.sink=orvo3d.OrvoAudio") != std::string::npos;
        })) << "the session manager never noted the choice";
    }
    server.kill();
    ASSERT_TRUE(eventually([&] { return !backend->isReady(); }));
    DroppingSocket starting(server.socketPath());
    ASSERT_TRUE(starting.listening());
    ASSERT_TRUE(eventually([&] { return starting.dropped() >= 2; })) << "the back end kept trying";
    starting.close();
    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(eventually([&] {
        return backend->isBridgeLoaded() && get<ObjectID>(kAudioObjectSystemObject, defaultOutput) == kVirtualDevice;
    })) << "bridge loaded: "
        << backend->isBridgeLoaded() << ", default output " << get<ObjectID>(kAudioObjectSystemObject, defaultOutput)
        << ", the server's: " << server.defaultSink() << "\n"
        << serverSays(server, {"pactl", "list", "short", "sinks"});
    EXPECT_NE(serverSays(server, {"pactl", "get-default-sink"}).find("orvo3d.OrvoAudio"), std::string::npos);
    backend->stopBridge();
}

// Just after the program starts the server may not have the bridge's sink yet; the virtual device asked to be the
// default then becomes it once its sink is loaded, instead of the request being lost.
TEST_F(DesktopBackendTest, TheVirtualDeviceMadeDefaultBeforeItsSinkIsLoadedBecomesTheDefaultOnceItIs) {
    server.kill();
    ASSERT_TRUE(eventually([&] { return !backend->isReady(); }));
    ASSERT_EQ(backend->startBridge(bridgeOptions()), kAudioHardwareNoError);
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    EXPECT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, kVirtualDevice), kAudioHardwareNoError);
    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(eventually([&] {
        return backend->isBridgeLoaded() && get<ObjectID>(kAudioObjectSystemObject, defaultOutput) == kVirtualDevice;
    }));
    EXPECT_NE(serverSays(server, {"pactl", "get-default-sink"}).find("orvo3d.OrvoAudio"), std::string::npos);
    backend->stopBridge();
}

} // namespace
} // namespace hal
