#include "platform/audio/hal/desktop/AudioSession.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/DesktopOwner.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace hal {
namespace {

using test::DesktopTestServer;

// The server's state changes in its own process; tools that read it show the change only some time later.
using test::eventually;

std::string serverSays(DesktopTestServer& server, const std::vector<std::string>& argv) {
    std::string out;
    server.run(argv, &out);
    return out;
}

// The sink each application stream plays into, by name.
std::vector<std::string> sinksOfStreams(DesktopTestServer& server) {
    std::map<std::string, std::string> names;
    std::istringstream sinks(serverSays(server, {"pactl", "list", "short", "sinks"}));
    for (std::string line; std::getline(sinks, line);) {
        std::istringstream fields(line);
        std::string index, name;
        fields >> index >> name;
        names[index] = name;
    }
    std::vector<std::string> out;
    std::istringstream inputs(serverSays(server, {"pactl", "list", "short", "sink-inputs"}));
    for (std::string line; std::getline(inputs, line);) {
        std::istringstream fields(line);
        std::string index, sink;
        fields >> index >> sink;
        out.push_back(names[sink]);
    }
    return out;
}

// What a failure says when a player's stream is not listed: whether the player still runs, whether the server
// answers, and what either printed last.
std::string whyNoStream(DesktopTestServer& server, pid_t player) {
    int status = 0;
    const pid_t ended = ::waitpid(player, &status, WNOHANG);
    const std::string playerState = ended != player ? std::string("the player runs")
                                    : WIFSIGNALED(status)
                                        ? "signal " + std::to_string(WTERMSIG(status)) + " ended the player"
                                        : "the player exited with " + std::to_string(WEXITSTATUS(status));
    const int answers = server.run({"pactl", "info"});
    return playerState + ", pactl info exits with " + std::to_string(answers) + "; the server's log ends:\n" +
           server.logTail();
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pid and start time of a process that has ended, as a crashed owner leaves them on its sinks.
std::pair<pid_t, uint64_t> endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    const uint64_t start = child > 0 ? DesktopOwner::startTimeOf(child) : 0;
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return {child, start};
}

// Lines of a file that start with `prefix`.
std::vector<std::string> linesOf(const std::string& path, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream text(contentsOf(path));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// A sine into every output buffer, counting its cycles.
struct ToneProc {
    double phase = 0;
    std::atomic<uint64_t> cycles{0};

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                        au::BufferList* out, const au::TimeStamp*, void* data) {
        auto& self = *static_cast<ToneProc*>(data);
        for (uint32_t b = 0; b < out->count(); ++b) {
            auto& buffer = (*out)[b];
            for (uint32_t f = 0; f < out->frames(b); ++f) {
                const float v = static_cast<float>(0.2 * std::sin(self.phase + 2 * M_PI * 440 * f / 48000));
                for (uint32_t c = 0; c < buffer.numberChannels; ++c) {
                    buffer.floats()[f * buffer.numberChannels + c] = v;
                }
            }
        }
        self.phase = std::fmod(self.phase + 2 * M_PI * 440 * out->frames(0) / 48000, 2 * M_PI);
        self.cycles.fetch_add(1);
        return 0;
    }
};

class AudioSessionTest : public ::testing::Test {
protected:
    AudioSessionTest() : server({"module-null-sink sink_name=ci_other rate=48000 channels=2"}) {}

    AudioSession::Options options() {
        AudioSession::Options o;
        o.runtimeFolder = server.runtimeDirectory() + "/program";
        o.startup.driver = fake.plugIn();
        o.startup.sinkName = "program.VirtualDevice";
        o.startup.description = "VirtualDevice";
        o.startup.deviceUID = "Virtual_UID";
        o.startup.backend.runtimeDirectory = server.runtimeDirectory();
        o.startup.backend.serverVariable = std::string();
        o.startup.backend.ownerTag = "org.example.program";
        o.startup.storagePath = server.homeDirectory() + "/storage.plist";
        return o;
    }

    DesktopTestServer server;
    FakePlugIn fake;
};

TEST_F(AudioSessionTest, ASecondHostIsRefusedAndTheFirstKeepsItsSinkUntilItEnds) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    System system;
    auto first = AudioSession::startHost(system, options());
    ASSERT_TRUE(first.ok()) << first.error().localizedDescription();
    ASSERT_TRUE(first.value()->isHost());
    ASSERT_NE(first.value()->host(), nullptr);
    ASSERT_TRUE(eventually([&] { return first.value()->backend().isBridgeLoaded(); }));
    struct stat lockInfo {};
    ASSERT_EQ(::stat((options().runtimeFolder + "/" + AudioSession::kHostLockName).c_str(), &lockInfo), 0);
    EXPECT_EQ(lockInfo.st_mode & 0777, 0600u);
    const std::string sinks = serverSays(server, {"pactl", "list", "sinks"});
    EXPECT_NE(sinks.find("orvo.owner.tag = \"org.example.program\""), std::string::npos) << sinks;
    EXPECT_NE(sinks.find("orvo.owner.kind = \"device\""), std::string::npos) << sinks;

    System other;
    auto second = AudioSession::startHost(other, options());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code(), AudioSession::kHostRunningError);
    ASSERT_TRUE(first.value()->backend().sync());
    EXPECT_TRUE(first.value()->backend().isBridgeLoaded());

    // A peer's reclaim leaves a running owner's sink alone.
    auto peer = AudioSession::startPeer(other, options());
    ASSERT_TRUE(peer->systemOutput().setUID("program.VirtualDevice"));
    EXPECT_FALSE(peer->isHost());
    EXPECT_EQ(peer->host(), nullptr);
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    EXPECT_EQ(peer->reclaimOrphans(), kAudioHardwareNoError);
    EXPECT_NE(serverSays(server, {"pactl", "list", "short", "sinks"}).find("program.VirtualDevice"), std::string::npos);
    peer.reset();

    // The lock goes with the host; a driver once initialised is never hosted again in one process, hence another.
    first.value().reset();
    FakePlugIn again;
    auto nextOptions = options();
    nextOptions.startup.driver = again.plugIn();
    System third;
    auto next = AudioSession::startHost(third, nextOptions);
    EXPECT_TRUE(next.ok()) << next.error().localizedDescription();
}

TEST_F(AudioSessionTest, APeerOfTheSameProgramSeesTheBridgeSinkAsTheHostedDevice) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    System hostSystem;
    auto host = AudioSession::startHost(hostSystem, options());
    ASSERT_TRUE(host.ok()) << host.error().localizedDescription();
    ASSERT_TRUE(eventually([&] { return host.value()->backend().isBridgeLoaded(); }));
    const ObjectID hosted = host.value()->startupVirtualDevice();
    const std::string hostedUID = "Virtual_UID";

    System peerSystem;
    auto peer = AudioSession::startPeer(peerSystem, options());
    auto strangerOptions = options();
    strangerOptions.startup.backend.ownerTag = "org.example.other";
    System strangerSystem;
    auto stranger = AudioSession::startPeer(strangerSystem, strangerOptions);
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    ASSERT_TRUE(stranger->backend().waitUntilReady(30));

    const ObjectID seen = AudioSession::deviceWithUID(peerSystem, hostedUID);
    ASSERT_NE(seen, kAudioObjectUnknown);
    EXPECT_EQ(AudioSession::uidOfDevice(peerSystem, seen), hostedUID);
    fnd::Value name;
    ASSERT_EQ(peerSystem.getPropertyValue(seen, {kAudioObjectPropertyName}, name), kAudioHardwareNoError);
    EXPECT_EQ(name.stringValue(), "VirtualDevice");
    uint32_t transport = 0;
    ASSERT_EQ(peerSystem.getProperty(seen, {kAudioDevicePropertyTransportType}, transport), kAudioHardwareNoError);
    EXPECT_EQ(transport, kAudioDeviceTransportTypeVirtual);
    // Another program's processes, and the host itself (which has the real device), do not list the sink.
    EXPECT_EQ(AudioSession::deviceWithUID(strangerSystem, hostedUID), kAudioObjectUnknown);
    EXPECT_EQ(host.value()->backend().deviceWithUID("program.VirtualDevice"), kAudioObjectUnknown);

    // Its own properties are the host's alone; hiding it from a peer is refused while the host runs.
    const PropertyAddress visible{DesktopBackend::kHideSelector};
    fnd::Value flag;
    EXPECT_EQ(peerSystem.getPropertyValue(seen, visible, flag), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(peerSystem.setPropertyValue(seen, visible, fnd::Value("0")), kAudioHardwareIllegalOperationError);
    ASSERT_TRUE(host.value()->backend().sync());
    EXPECT_TRUE(host.value()->backend().isBridgeLoaded());

    // Its input is the sink's monitor, and it is the default input while the monitor is the server's default source.
    std::vector<ObjectID> inputs;
    ASSERT_EQ(peerSystem.getPropertyList(seen, {kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput}, inputs),
              kAudioHardwareNoError);
    ASSERT_EQ(inputs.size(), 1u);
    uint32_t direction = 0;
    ASSERT_EQ(peerSystem.getProperty(inputs[0], {kAudioStreamPropertyDirection}, direction), kAudioHardwareNoError);
    EXPECT_EQ(direction, 1u);
    const PropertyAddress defaultInput{kAudioHardwarePropertyDefaultInputDevice};
    ObjectID hostInput = kAudioObjectUnknown;
    ASSERT_EQ(hostSystem.getProperty(kAudioObjectSystemObject, defaultInput, hostInput), kAudioHardwareNoError);
    ASSERT_EQ(peerSystem.setProperty(kAudioObjectSystemObject, defaultInput, seen), kAudioHardwareNoError);
    EXPECT_NE(serverSays(server, {"pactl", "info"}).find("Default Source: program.VirtualDevice.monitor"),
              std::string::npos);
    ObjectID peerInput = kAudioObjectUnknown;
    ASSERT_EQ(peerSystem.getProperty(kAudioObjectSystemObject, defaultInput, peerInput), kAudioHardwareNoError);
    EXPECT_EQ(peerInput, seen);
    ASSERT_TRUE(host.value()->backend().sync());
    ObjectID hostInputNow = kAudioObjectUnknown;
    ASSERT_EQ(hostSystem.getProperty(kAudioObjectSystemObject, defaultInput, hostInputNow), kAudioHardwareNoError);
    EXPECT_EQ(hostInputNow, hostInput);

    // The peer making it the default output is the host's virtual device becoming the default.
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(peerSystem.setProperty(kAudioObjectSystemObject, defaultOutput, seen), kAudioHardwareNoError);
    ASSERT_TRUE(eventually([&] {
        ObjectID current = kAudioObjectUnknown;
        hostSystem.getProperty(kAudioObjectSystemObject, defaultOutput, current);
        return current == hosted;
    }));
}

TEST_F(AudioSessionTest, HidingTheDeviceOfADeadHostRemovesItsSink) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const uint64_t childStart = DesktopOwner::startTimeOf(child);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(server.run({"pactl", "load-module", "module-null-sink", "sink_name=program.VirtualDevice",
                          "sink_properties='orvo.owner.pid=" + std::to_string(child) +
                              " orvo.owner.start=" + std::to_string(childStart) +
                              " orvo.owner.tag=org.example.program orvo.owner.kind=device orvo.device.uid=Virtual_UID "
                              "orvo.device.name=VirtualDevice'"}),
              0);
    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    const ObjectID seen = AudioSession::deviceWithUID(system, "Virtual_UID");
    ASSERT_NE(seen, kAudioObjectUnknown);
    const PropertyAddress visible{DesktopBackend::kHideSelector};
    EXPECT_EQ(system.setPropertyValue(seen, visible, fnd::Value("1")), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system.setPropertyValue(seen, visible, fnd::Value("0")), kAudioHardwareNoError);
    EXPECT_EQ(serverSays(server, {"pactl", "list", "short", "sinks"}).find("program.VirtualDevice"), std::string::npos);
    ASSERT_TRUE(peer->backend().sync());
    EXPECT_EQ(AudioSession::deviceWithUID(system, "Virtual_UID"), kAudioObjectUnknown);
}

// A program killed while its bridge was the default output: the server keeps the default's name and would make the
// next bridge of that name the default on its own, which the program's next start would take for the user's choice
// and, the virtual device being no output to play through, process nothing. Its reclaim names a real sink the
// default, as a clean end does.
TEST_F(AudioSessionTest, ReclaimingADeadBridgeThatWasTheDefaultHandsTheDefaultToARealSink) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const auto [pid, start] = endedProcess();
    ASSERT_GT(pid, 0);
    const std::string owned = "sink_properties='orvo.owner.pid=" + std::to_string(pid) +
                              " orvo.owner.start=" + std::to_string(start) +
                              " orvo.owner.tag=org.example.program orvo.owner.kind=device "
                              "orvo.device.uid=Virtual_UID orvo.device.name=VirtualDevice'";
    ASSERT_EQ(server.run({"pactl", "load-module", "module-null-sink", "sink_name=program.VirtualDevice", owned}), 0);
    ASSERT_EQ(server.run({"pactl", "set-default-sink", "program.VirtualDevice"}), 0);
    const auto defaultSink = [&] {
        std::istringstream lines(serverSays(server, {"pactl", "info"}));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Default Sink: ", 0) == 0) {
                return line.substr(14);
            }
        }
        return std::string();
    };
    ASSERT_TRUE(eventually([&] { return defaultSink() == "program.VirtualDevice"; }));

    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    EXPECT_EQ(peer->reclaimOrphans(), kAudioHardwareNoError);
    EXPECT_EQ(serverSays(server, {"pactl", "list", "short", "sinks"}).find("program.VirtualDevice"), std::string::npos);
    const std::string handedTo = defaultSink();
    EXPECT_TRUE(handedTo == "ci_out" || handedTo == "ci_other") << handedTo;

    // The next bridge of that name stays an ordinary sink until its program makes it the default.
    ASSERT_EQ(server.run({"pactl", "load-module", "module-null-sink", "sink_name=program.VirtualDevice"}), 0);
    ASSERT_TRUE(eventually([&] {
        return serverSays(server, {"pactl", "list", "short", "sinks"}).find("program.VirtualDevice") !=
               std::string::npos;
    }));
    EXPECT_EQ(defaultSink(), handedTo);
}

TEST_F(AudioSessionTest, APeerFindsADeadOwnersAggregateByItsUIDAndDestroyingItGivesItsStreamsBack) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const auto [dead, deadStart] = endedProcess();
    ASSERT_GT(dead, 0);
    auto load = [&](const std::string& name, pid_t pid, uint64_t start, const std::string& kind,
                    const std::string& rest) {
        return server.run({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                           "sink_properties='orvo.owner.pid=" + std::to_string(pid) +
                               " orvo.owner.start=" + std::to_string(start) +
                               " orvo.owner.tag=org.example.program orvo.owner.kind=" + kind + " " + rest + "'"});
    };
    const pid_t live = server.pid();
    ASSERT_EQ(load("program.tap.dead", dead, deadStart, "tap", "orvo.tap.from=ci_other orvo.tap.aggregate=Dead_Agg"),
              0);
    ASSERT_EQ(load("program.tap.live", live, DesktopOwner::startTimeOf(live), "tap",
                   "orvo.tap.from=ci_out orvo.tap.aggregate=Live_Agg"),
              0);
    ASSERT_EQ(load("program.VirtualDevice", dead, deadStart, "device", "orvo.device.uid=Virtual_UID"), 0);
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.1, 20.0));
    const pid_t deadPlayer = server.spawn({"paplay", "-d", "program.tap.dead", wav});
    const pid_t livePlayer = server.spawn({"paplay", "-d", "program.tap.live", wav});
    ASSERT_TRUE(eventually([&] { return sinksOfStreams(server).size() == 2; }));

    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    const PropertyAddress byUID{kAudioHardwarePropertyTranslateUIDToDevice};
    auto find = [&](const std::string& uid) {
        ObjectID found = kAudioObjectUnknown;
        system.getProperty(kAudioObjectSystemObject, byUID, found, fnd::Value(uid));
        return found;
    };
    // A live owner's aggregate is not found from outside; a dead one's is, as an aggregate device.
    EXPECT_EQ(find("Live_Agg"), kAudioObjectUnknown);
    const ObjectID orphan = find("Dead_Agg");
    ASSERT_NE(orphan, kAudioObjectUnknown);
    uint32_t objectClass = 0;
    ASSERT_EQ(system.getProperty(orphan, {kAudioObjectPropertyClass}, objectClass), kAudioHardwareNoError);
    EXPECT_EQ(objectClass, kAudioAggregateDeviceClassID);

    // Destroying it gives back what its taps took and nothing else: the dead host's device stays for hiding.
    ASSERT_EQ(system.destroyAggregateDevice(orphan), kAudioHardwareNoError);
    const std::string sinks = serverSays(server, {"pactl", "list", "short", "sinks"});
    EXPECT_EQ(sinks.find("program.tap.dead"), std::string::npos) << sinks;
    EXPECT_NE(sinks.find("program.tap.live"), std::string::npos) << sinks;
    EXPECT_NE(sinks.find("program.VirtualDevice"), std::string::npos) << sinks;
    auto streams = sinksOfStreams(server);
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, (std::vector<std::string>{"ci_other", "program.tap.live"}));
    ASSERT_TRUE(peer->backend().sync());
    EXPECT_EQ(find("Dead_Agg"), kAudioObjectUnknown);
    EXPECT_EQ(system.destroyAggregateDevice(orphan), kAudioHardwareBadObjectError);
    server.end(deadPlayer);
    server.end(livePlayer);
}

TEST_F(AudioSessionTest, ReclaimSendsTappedStreamsBackWhereTheyPlayedAndKeepsLiveOwnersSinks) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const uint64_t childStart = DesktopOwner::startTimeOf(child);
    ::waitpid(child, nullptr, 0);
    auto load = [&](const std::string& name, pid_t pid, uint64_t start, const std::string& from) {
        return server.run({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                           "sink_properties='orvo.owner.pid=" + std::to_string(pid) + " orvo.owner.start=" +
                               std::to_string(start) + " orvo.owner.kind=tap orvo.tap.from=" + from + "'"});
    };
    // A recycled pid with another start time is not the owner: the server's pid with a wrong start time is dead.
    ASSERT_EQ(load("program.tap.dead", child, childStart, "ci_other"), 0);
    ASSERT_EQ(load("program.tap.recycled", server.pid(), DesktopOwner::startTimeOf(server.pid()) + 1, "ci_out"), 0);
    ASSERT_EQ(load("program.tap.live", server.pid(), DesktopOwner::startTimeOf(server.pid()), "ci_out"), 0);
    ASSERT_EQ(server.run({"pactl", "load-module", "module-null-sink", "sink_name=program.VirtualDevice",
                          "sink_properties='orvo.owner.pid=" + std::to_string(child) + " orvo.owner.start=" +
                              std::to_string(childStart) + " orvo.owner.kind=device orvo.device.uid=Virtual_UID'"}),
              0);
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.1, 20.0));
    const pid_t deadPlayer = server.spawn({"paplay", "-d", "program.tap.dead", wav});
    const pid_t livePlayer = server.spawn({"paplay", "-d", "program.tap.live", wav});
    ASSERT_TRUE(eventually([&] { return sinksOfStreams(server).size() == 2; }));

    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    // A choice naming the dead owner's virtual device goes back to following the default output.
    ASSERT_TRUE(peer->systemOutput().setUID("Virtual_UID"));
    EXPECT_EQ(peer->reclaimOrphans(), kAudioHardwareNoError);
    EXPECT_EQ(peer->systemOutput().uid(), "");

    const std::string sinks = serverSays(server, {"pactl", "list", "short", "sinks"});
    EXPECT_EQ(sinks.find("program.tap.dead"), std::string::npos) << sinks;
    EXPECT_EQ(sinks.find("program.tap.recycled"), std::string::npos) << sinks;
    EXPECT_NE(sinks.find("program.tap.live"), std::string::npos) << sinks;
    EXPECT_EQ(sinks.find("program.VirtualDevice"), std::string::npos) << sinks;
    auto streams = sinksOfStreams(server);
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, (std::vector<std::string>{"ci_other", "program.tap.live"}));

    // Once nothing is orphaned, reclaiming again changes nothing.
    EXPECT_EQ(peer->reclaimOrphans(), kAudioHardwareNoError);
    EXPECT_EQ(serverSays(server, {"pactl", "list", "short", "sinks"}), sinks);
    server.end(deadPlayer);
    server.end(livePlayer);
}

TEST_F(AudioSessionTest, EventSoundsFollowTheSharedChoiceAndOtherStreamsStay) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    // Chosen by another process of the user: the file is all they share.
    DesktopSystemOutput elsewhere(options().runtimeFolder);
    ASSERT_TRUE(elsewhere.setUID("ci_other"));

    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.1, 20.0));
    const pid_t alert = server.spawn({"paplay", "-d", "ci_out", "--property=media.role=event", wav});
    const pid_t music = server.spawn({"paplay", "-d", "ci_out", "--property=media.role=music", wav});
    ASSERT_TRUE(eventually([&] {
        auto streams = sinksOfStreams(server);
        std::sort(streams.begin(), streams.end());
        return streams == std::vector<std::string>{"ci_other", "ci_out"};
    })) << serverSays(server, {"pactl", "list", "sink-inputs"});
    // Which one moved: the block of the event stream names ci_other's index.
    std::string otherIndex;
    std::istringstream sinks(serverSays(server, {"pactl", "list", "short", "sinks"}));
    for (std::string line; std::getline(sinks, line);) {
        std::istringstream fields(line);
        std::string index, name;
        fields >> index >> name;
        if (name == "ci_other") {
            otherIndex = index;
        }
    }
    const std::string inputs = serverSays(server, {"pactl", "list", "sink-inputs"});
    const auto eventAt = inputs.find("media.role = \"event\"");
    ASSERT_NE(eventAt, std::string::npos) << inputs;
    const auto blockAt = inputs.rfind("Sink Input #", eventAt);
    ASSERT_NE(blockAt, std::string::npos);
    EXPECT_NE(inputs.substr(blockAt, eventAt - blockAt).find("Sink: " + otherIndex + "\n"), std::string::npos)
        << inputs;
    server.end(alert);
    server.end(music);
}

TEST_F(AudioSessionTest, AUIDFromOneProcessNamesTheSameSinkInAnother) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    System one;
    System two;
    auto a = AudioSession::startPeer(one, options());
    auto b = AudioSession::startPeer(two, options());
    ASSERT_TRUE(a->backend().waitUntilReady(30));
    ASSERT_TRUE(b->backend().waitUntilReady(30));
    for (const std::string uid : {"ci_out", "ci_other"}) {
        const ObjectID inOne = AudioSession::deviceWithUID(one, uid);
        ASSERT_NE(inOne, kAudioObjectUnknown) << uid;
        const std::string carried = AudioSession::uidOfDevice(one, inOne);
        EXPECT_EQ(carried, uid);
        const ObjectID inTwo = AudioSession::deviceWithUID(two, carried);
        ASSERT_NE(inTwo, kAudioObjectUnknown) << uid;
        EXPECT_EQ(AudioSession::uidOfDevice(two, inTwo), uid);
    }
    EXPECT_EQ(AudioSession::deviceWithUID(one, "no.such.sink"), kAudioObjectUnknown);
    EXPECT_EQ(AudioSession::uidOfDevice(one, 999999), "");
}

TEST_F(AudioSessionTest, AfterItsHostIsKilledAPeerHidesTheDeviceAndReclaimsTheTappedStreams) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.1, 60.0));
    const pid_t tapped = server.spawn({"paplay", "-d", "ci_out", wav});
    ASSERT_TRUE(eventually([&] { return sinksOfStreams(server) == std::vector<std::string>{"ci_out"}; }));

    // The host runs in a process of its own; it taps the player through an aggregate, as the capture engine does.
    const std::string hostOut = server.homeDirectory() + "/host.out";
    const pid_t host =
        server.spawn({ORVO_DESKTOP_TEST_HOST, options().runtimeFolder, server.homeDirectory() + "/a.plist",
                      std::to_string(tapped), "Playthrough_Aggregate"},
                     hostOut);
    ASSERT_GT(host, 0);
    // A bounded wait for the other process: nothing but its output tells when it is ready.
    ASSERT_TRUE(eventually([&] { return contentsOf(hostOut).find('\n') != std::string::npos; }));
    ASSERT_EQ(contentsOf(hostOut), "ready\n");

    // A second host in a third process is refused, and the first keeps its sinks.
    const std::string secondOut = server.homeDirectory() + "/second.out";
    const pid_t second =
        server.spawn({ORVO_DESKTOP_TEST_HOST, options().runtimeFolder, server.homeDirectory() + "/b.plist"}, secondOut);
    EXPECT_EQ(server.wait(second, 60), 3);
    EXPECT_EQ(contentsOf(secondOut), "refused " + std::to_string(AudioSession::kHostRunningError) + "\n");

    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    const ObjectID seen = AudioSession::deviceWithUID(system, "Virtual_UID");
    ASSERT_NE(seen, kAudioObjectUnknown);
    ASSERT_TRUE(peer->systemOutput().setUID("Virtual_UID"));
    const std::string listed = serverSays(server, {"pactl", "list", "sinks"});
    EXPECT_NE(listed.find("orvo.tap.aggregate = \"Playthrough_Aggregate\""), std::string::npos) << listed;
    // PipeWire's server names a moved stream's new sink a moment after the move.
    std::vector<std::string> tappedSinks;
    EXPECT_TRUE(eventually([&] {
        tappedSinks = sinksOfStreams(server);
        return tappedSinks.size() == 1 && tappedSinks[0].rfind("orvo3d.tap.", 0) == 0;
    })) << (tappedSinks.empty() ? "no stream; " + whyNoStream(server, tapped) : tappedSinks[0]);
    ASSERT_EQ(tappedSinks.size(), 1u);
    const PropertyAddress byUID{kAudioHardwarePropertyTranslateUIDToDevice};
    auto findAggregate = [&] {
        ObjectID found = kAudioObjectUnknown;
        system.getProperty(kAudioObjectSystemObject, byUID, found, fnd::Value(std::string("Playthrough_Aggregate")));
        return found;
    };
    const PropertyAddress visible{DesktopBackend::kHideSelector};

    // While the host lives, nothing of it is touched.
    const std::string sinksBefore = serverSays(server, {"pactl", "list", "short", "sinks"});
    EXPECT_EQ(peer->reclaimOrphans(), kAudioHardwareNoError);
    EXPECT_EQ(system.setPropertyValue(seen, visible, fnd::Value("0")), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(findAggregate(), kAudioObjectUnknown);
    EXPECT_EQ(serverSays(server, {"pactl", "list", "short", "sinks"}), sinksBefore);
    EXPECT_EQ(sinksOfStreams(server), tappedSinks);
    EXPECT_EQ(peer->systemOutput().uid(), "Virtual_UID");

    ASSERT_EQ(::kill(host, SIGKILL), 0);
    server.wait(host, 30);
    EXPECT_NE(findAggregate(), kAudioObjectUnknown);
    // Hiding the dead host's device removes its sink, and the shared choice that named it follows the default again.
    // In PipeWire's graph the sink is a node of its owner and went with it: the peer does the rest on its own.
    if (server.kind() == DesktopTestServer::Kind::PipeWire) {
        EXPECT_TRUE(eventually([&] { return peer->systemOutput().uid().empty(); }));
    } else {
        EXPECT_EQ(system.setPropertyValue(seen, visible, fnd::Value("0")), kAudioHardwareNoError);
    }
    EXPECT_EQ(serverSays(server, {"pactl", "list", "short", "sinks"}).find("program.VirtualDevice"), std::string::npos);
    EXPECT_EQ(peer->systemOutput().uid(), "");
    // The reclaim brings the tapped player back where it played.
    EXPECT_EQ(peer->reclaimOrphans(), kAudioHardwareNoError);
    EXPECT_EQ(sinksOfStreams(server), std::vector<std::string>{"ci_out"});
    const std::string sinksAfter = serverSays(server, {"pactl", "list", "short", "sinks"});
    EXPECT_EQ(sinksAfter.find("orvo3d.tap."), std::string::npos) << sinksAfter;
    ASSERT_TRUE(peer->backend().sync());
    EXPECT_EQ(AudioSession::deviceWithUID(system, "Virtual_UID"), kAudioObjectUnknown);
    server.end(tapped);
}

TEST_F(AudioSessionTest, HostAndPeerInTwoProcessesShareTheOutputsAndThePeersToneReachesTheBridge) {
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const std::string hostOut = server.homeDirectory() + "/host.out";
    const pid_t host =
        server.spawn({ORVO_DESKTOP_TEST_HOST, options().runtimeFolder, server.homeDirectory() + "/a.plist"}, hostOut);
    ASSERT_GT(host, 0);
    ASSERT_TRUE(eventually([&] { return contentsOf(hostOut).find('\n') != std::string::npos; }));
    ASSERT_EQ(contentsOf(hostOut), "ready\n");
    // One signal, one line: once it is there, the host has handled everything the server told it before.
    auto ask = [&](int signal, const std::string& prefix) {
        const size_t before = linesOf(hostOut, prefix).size();
        ::kill(host, signal);
        EXPECT_TRUE(eventually([&] { return linesOf(hostOut, prefix).size() > before; })) << prefix;
        const auto lines = linesOf(hostOut, prefix);
        return lines.empty() ? std::string() : lines.back();
    };

    System system;
    auto peer = AudioSession::startPeer(system, options());
    ASSERT_TRUE(peer->backend().waitUntilReady(30));
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    std::atomic<int> peerCalls{0};
    std::atomic<bool> onMain{true};
    PropertyListenerBlock listener([&](const std::vector<PropertyAddress>&) {
        onMain = onMain && fnd::DispatchQueue::isMainThread();
        ++peerCalls;
    });
    ASSERT_EQ(system.addPropertyListener(kAudioObjectSystemObject, defaultOutput, fnd::DispatchQueue::main(), listener),
              kAudioHardwareNoError);

    // The host's change reaches the peer's listener once, on its main queue.
    EXPECT_EQ(ask(SIGUSR2, "set "), "set 0");
    ASSERT_TRUE(eventually([&] { return peerCalls >= 1; }));
    ASSERT_TRUE(peer->backend().sync());
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(peerCalls, 1);
    EXPECT_TRUE(onMain);
    // The UID the host reports names the same sink here.
    ObjectID current = kAudioObjectUnknown;
    ASSERT_EQ(system.getProperty(kAudioObjectSystemObject, defaultOutput, current), kAudioHardwareNoError);
    // The host's own listener says so on its main queue, which may come after the peer heard.
    ASSERT_TRUE(eventually([&] { return !linesOf(hostOut, "default-output ").empty(); }));
    const auto hostSays = linesOf(hostOut, "default-output ");
    EXPECT_EQ(hostSays.back(), "default-output ci_other");
    EXPECT_EQ(AudioSession::deviceWithUID(system, hostSays.back().substr(std::strlen("default-output "))), current);

    // The peer's change, to the virtual device, reaches the host's listener once.
    ask(SIGUSR1, "clients");
    const size_t heard = linesOf(hostOut, "default-output ").size();
    const ObjectID seen = AudioSession::deviceWithUID(system, "Virtual_UID");
    ASSERT_NE(seen, kAudioObjectUnknown);
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, seen), kAudioHardwareNoError);
    ASSERT_TRUE(eventually([&] { return linesOf(hostOut, "default-output ").size() > heard; }));
    ask(SIGUSR1, "clients");
    EXPECT_EQ(linesOf(hostOut, "default-output ").size(), heard + 1);
    // Recording from the monitor, as any program may choose, is recording from the virtual device.
    ASSERT_EQ(server.run({"pactl", "set-default-source", "program.VirtualDevice.monitor"}), 0);
    EXPECT_TRUE(eventually([&] {
        ObjectID input = kAudioObjectUnknown;
        system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, input);
        return input == seen;
    }));

    // A tone the peer plays to its default output is a client of the host's bridge under the peer's pid.
    ASSERT_EQ(system.getProperty(kAudioObjectSystemObject, defaultOutput, current), kAudioHardwareNoError);
    ASSERT_EQ(current, seen);
    ToneProc tone;
    IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(current, &ToneProc::run, &tone, proc), kAudioHardwareNoError);
    ASSERT_EQ(system.start(current, proc), kAudioHardwareNoError);
    const std::string self = " " + std::to_string(::getpid());
    EXPECT_TRUE(eventually([&] {
        const std::string clients = ask(SIGUSR1, "clients") + " ";
        return clients.find(self + " ") != std::string::npos;
    })) << contentsOf(hostOut);
    EXPECT_GT(tone.cycles, 0u);
    EXPECT_EQ(system.stop(current, proc), kAudioHardwareNoError);
    EXPECT_EQ(system.destroyIOProcID(current, proc), kAudioHardwareNoError);
    system.removePropertyListener(kAudioObjectSystemObject, defaultOutput, fnd::DispatchQueue::main(), listener);

    // The event-sound device the host chooses fires a listener in this process.
    // What the listener heard outlives the test's frame: a call already queued may still come.
    struct Heard {
        std::mutex mutex;
        std::string uid;
    };
    auto heardChoice = std::make_shared<Heard>();
    DesktopSystemOutput shared(options().runtimeFolder);
    shared.setListener(fnd::DispatchQueue::serial("test.system-output"), [heardChoice](const std::string& uid) {
        std::lock_guard lock(heardChoice->mutex);
        heardChoice->uid = uid;
    });
    EXPECT_EQ(ask(SIGHUP, "system-output"), "system-output 1");
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(heardChoice->mutex);
        return heardChoice->uid == "ci_other";
    }));
    EXPECT_EQ(peer->systemOutput().uid(), "ci_other");
    // And the one this process chooses fires a listener in the host's.
    ASSERT_TRUE(peer->systemOutput().setUID("ci_out"));
    EXPECT_TRUE(eventually([&] {
        const auto lines = linesOf(hostOut, "heard-system-output ");
        return !lines.empty() && lines.back() == "heard-system-output ci_out";
    })) << contentsOf(hostOut);
    server.end(host);
}

} // namespace
} // namespace hal
