/*
 * Checks the desktop back end from both sides: a test changes something through System and reads
 * it back or asks the server's tools, or changes it with those tools and waits for System to
 * report it. Audio tests register an IOProc that makes or transforms samples, record the sink's
 * monitor into a file, and measure level and pitch from that file afterwards. Server effects
 * arrive asynchronously, so most waits go through eventually before exact values are compared. The
 * last suite runs one set of property rules against the simulated back end and the desktop one.
 */
#include "platform/audio/hal/desktop/DesktopBackend.h"
#include "platform/audio/hal/desktop/DesktopBackendTest.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"

#include "platform/audio/hal/sim/SimulatedBackend.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/TapDescription.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace hal {
namespace {

using namespace backendtest;

// Adds a six-channel sink at 44100 Hz beside the server's ci_out, so that rate, channel count and
// labels differ between the two devices and a value read from the wrong one shows up.
class DesktopBackendTwoSinks : public DesktopBackendTest {
protected:
    DesktopBackendTwoSinks()
        : DesktopBackendTest({"module-null-sink sink_name=ci_surround rate=44100 channels=6 "
                              "channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right "
                              "sink_properties=device.description=Surround"}) {}
};

TEST_F(DesktopBackendTwoSinks, ListsNullSinksAsVirtualOutputDevicesWithoutTheirMonitors) {
    std::vector<ObjectID> devices;
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices),
              kAudioHardwareNoError);
    std::vector<std::string> uids;
    for (ObjectID d : devices) {
        uids.push_back(uidOf(d));
    }
    // A null sink brings a monitor source with it, so two sinks make four server objects. A count
    // of two shows that the monitors were left out, which the two name searches below would not
    // notice.
    EXPECT_EQ(uids.size(), 2u) << "sinks only: a monitor is no input device";
    EXPECT_NE(std::find(uids.begin(), uids.end(), "ci_out"), uids.end());
    EXPECT_NE(std::find(uids.begin(), uids.end(), "ci_surround"), uids.end());

    struct Expected {
        const char* uid;
        double rate;
        std::vector<uint32_t> labels;
    };
    const PropertyScope out = kAudioObjectPropertyScopeOutput;
    // The expected labels follow the order of the channel map the fixture loaded: rear-left and
    // rear-right come out as left and right surround, and lfe as the LFE screen label. The
    // comparison further down is by position, so a reordered map fails it.
    for (const Expected& e :
         {Expected{"ci_out", 48000, {au::kChannelLabelLeft, au::kChannelLabelRight}},
          Expected{"ci_surround",
                   44100,
                   {au::kChannelLabelLeft, au::kChannelLabelRight, au::kChannelLabelCenter, au::kChannelLabelLFEScreen,
                    au::kChannelLabelLeftSurround, au::kChannelLabelRightSurround}}}) {
        SCOPED_TRACE(e.uid);
        const ObjectID d = device(e.uid);
        ASSERT_NE(d, kAudioObjectUnknown);
        EXPECT_EQ(get<uint32_t>(d, {kAudioDevicePropertyTransportType}), kAudioDeviceTransportTypeVirtual);
        EXPECT_EQ(get<double>(d, {kAudioDevicePropertyNominalSampleRate}), e.rate);
        EXPECT_EQ(get<uint32_t>(d, {kAudioDevicePropertyDeviceIsAlive}), 1u);
        EXPECT_EQ(get<uint32_t>(d, {kAudioDevicePropertyDeviceCanBeDefaultDevice, out}), 1u);
        EXPECT_EQ(get<uint32_t>(d, {kAudioDevicePropertyDeviceCanBeDefaultDevice, kAudioObjectPropertyScopeInput}), 0u);

        uint32_t size = 0;
        // The configuration has a variable length, so its size is asked first and the buffer made
        // to fit. The same size variable then goes into the read as the room available and is used
        // afterwards as the number of bytes to parse.
        ASSERT_EQ(system.getPropertyDataSize(d, {kAudioDevicePropertyStreamConfiguration, out}, size),
                  kAudioHardwareNoError);
        std::vector<uint8_t> bytes(size);
        ASSERT_EQ(system.getPropertyData(d, {kAudioDevicePropertyStreamConfiguration, out}, size, bytes.data()),
                  kAudioHardwareNoError);
        auto configuration = StreamConfiguration::fromBytes(bytes.data(), size);
        ASSERT_TRUE(configuration);
        EXPECT_EQ(configuration->totalChannels(), e.labels.size());

        ASSERT_EQ(system.getPropertyDataSize(d, {kAudioDevicePropertyPreferredChannelLayout, out}, size),
                  kAudioHardwareNoError);
        // The layout differs in length from the stream configuration, so the shared buffer is
        // resized to the new size before it is filled.
        bytes.resize(size);
        ASSERT_EQ(system.getPropertyData(d, {kAudioDevicePropertyPreferredChannelLayout, out}, size, bytes.data()),
                  kAudioHardwareNoError);
        auto layout = au::ChannelLayout::fromBytes(bytes.data(), size);
        ASSERT_TRUE(layout);
        std::vector<uint32_t> labels;
        for (const auto& c : layout->descriptions()) {
            labels.push_back(c.label);
        }
        EXPECT_EQ(labels, e.labels);
    }
    std::string name;
    ASSERT_EQ(system.getPropertyString(device("ci_surround"), {kAudioObjectPropertyName}, name), kAudioHardwareNoError);
    EXPECT_EQ(name, "Surround");
    ObjectID byUID = kAudioObjectUnknown;
    // The UID travels as the qualifier of the query, and the answer is an object ID. It has to be
    // the very ID that the back end's own lookup gives.
    ASSERT_EQ(system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDeviceForUID}, byUID,
                                 fnd::Value(std::string("ci_surround"))),
              kAudioHardwareNoError);
    EXPECT_EQ(byUID, device("ci_surround"));
}

TEST_F(DesktopBackendTwoSinks, SwitchingTheDefaultOutputFiresItsListenerOnceOnTheMainQueue) {
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    const ObjectID surround = device("ci_surround");
    const ObjectID out = device("ci_out");
    // The surround sink must not be the default yet. Setting a default that already holds would be
    // no change, and the wait for a first notice below would prove nothing.
    ASSERT_NE(get<ObjectID>(kAudioObjectSystemObject, defaultOutput), surround);

    Listener listener(system, kAudioObjectSystemObject, defaultOutput);

    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, surround), kAudioHardwareNoError);
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, defaultOutput), surround) << "a get after the set sees it";
    // Waiting for at least one call shows that the notice arrives, but not that it is single. The
    // exact count is therefore checked only after the sync and the drain have given a second
    // notice time to come in.
    ASSERT_TRUE(eventually([&] { return listener.calls() >= 1; }));
    // Whatever else the server still reports about that change reports nothing new.
    ASSERT_TRUE(backend->sync());
    drain();
    EXPECT_EQ(listener.calls(), 1);

    // A change another program makes arrives the same way.
    ASSERT_EQ(server.run({"pactl", "set-default-sink", "ci_out"}), 0);
    ASSERT_TRUE(eventually([&] { return listener.calls() >= 2; }));
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, defaultOutput), out);
    EXPECT_TRUE(listener.onMain());

    // An input device cannot be the default output.
    EXPECT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, ObjectID{999999}),
              kAudioHardwareIllegalOperationError);
}

class DesktopBackendCombinedSink : public DesktopBackendTest {
protected:
    // The combined sink names ci_out and ci_other as its slaves, so ci_other is listed ahead of
    // the module that needs it.
    DesktopBackendCombinedSink()
        : DesktopBackendTest({"module-null-sink sink_name=ci_other rate=48000 channels=2",
                              "module-combine-sink sink_name=ci_both slaves=ci_out,ci_other "
                              "sink_properties=device.description=Both"}) {}
};

TEST_F(DesktopBackendCombinedSink, ACombinedSinkIsAnAggregateOfItsSinks) {
    const ObjectID both = device("ci_both");
    ASSERT_NE(both, kAudioObjectUnknown);
    EXPECT_EQ(get<uint32_t>(both, {kAudioDevicePropertyTransportType}), kAudioDeviceTransportTypeAggregate);
    // Its sub-devices appear once the server has listed the streams it plays into them.
    const PropertyAddress full{kAudioAggregateDevicePropertyFullSubDeviceList};
    // The read's status is ignored on purpose: until the list is filled the lambda returns fewer
    // than two names and the poll goes on. Sorting makes the comparison independent of the order
    // in which the server lists the streams.
    auto subDevices = [&] {
        fnd::Value list;
        system.getPropertyValue(both, full, list);
        std::vector<std::string> uids;
        for (size_t i = 0; i < list.size(); ++i) {
            uids.push_back(list[i].stringValue());
        }
        std::sort(uids.begin(), uids.end());
        return uids;
    };
    ASSERT_TRUE(eventually([&] { return subDevices().size() == 2; }));
    EXPECT_EQ(subDevices(), (std::vector<std::string>{"ci_other", "ci_out"}));
    // Starts as true so that the expected false has to be written by the call. The sub-devices of
    // a sink combined by the server can be read here but not set, unlike those of the aggregate
    // made through System in a later test.
    bool settable = true;
    ASSERT_EQ(system.isPropertySettable(both, full, settable), kAudioHardwareNoError);
    EXPECT_FALSE(settable);

    fnd::Value composition;
    ASSERT_EQ(system.getPropertyValue(both, {kAudioAggregateDevicePropertyComposition}, composition),
              kAudioHardwareNoError);
    EXPECT_EQ(composition[kAudioAggregateDeviceUIDKey].stringValue(), "ci_both");
    EXPECT_EQ(composition[kAudioAggregateDeviceNameKey].stringValue(), "Both");
    // The size is asserted again because the composition is a separate property, built as a
    // dictionary, and it must agree with the sub-device list read above.
    ASSERT_EQ(composition[kAudioAggregateDeviceSubDeviceListKey].size(), 2u);
    EXPECT_EQ(composition[kAudioAggregateDeviceIsPrivateKey].intValue(), 0);
    EXPECT_EQ(composition[kAudioAggregateDeviceIsStackedKey].intValue(), 1);

    // A plain sink has neither.
    EXPECT_FALSE(system.hasProperty(device("ci_out"), full));
}

TEST_F(DesktopBackendTest, SystemOutputFollowsTheDefaultUntilSet) {
    const PropertyAddress systemOutput{kAudioHardwarePropertyDefaultSystemOutputDevice};
    const ObjectID out = device("ci_out");
    // Read before anything was set, so the value can only come from following the default output.
    // The set that follows names the same device and must be accepted without changing the answer.
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, systemOutput), out);
    EXPECT_EQ(system.setProperty(kAudioObjectSystemObject, systemOutput, out), kAudioHardwareNoError);
    EXPECT_EQ(get<ObjectID>(kAudioObjectSystemObject, systemOutput), out);
}

TEST_F(DesktopBackendTest, VolumeMuteAndBalanceRoundTripThroughTheServer) {
    const ObjectID d = device("ci_out");
    const PropertyScope out = kAudioObjectPropertyScopeOutput;
    auto scalar = [&](PropertyElement e) { return get<float>(d, {kAudioDevicePropertyVolumeScalar, out, e}); };
    auto decibels = [&](PropertyElement e) { return get<float>(d, {kAudioDevicePropertyVolumeDecibels, out, e}); };
    // Two steps of the server's volume scale, on which 65536 is full volume: about 0.00003. A
    // scalar is rounded to a whole step on its way to the server, so exact equality would be too
    // strict.
    constexpr float kStep = 1.0f / 65536.0f * 2.0f;

    // Element 0 is the main element and sets both channels at once; elements 1 and 2 are left and
    // right.
    ASSERT_EQ(system.setProperty(d, {kAudioDevicePropertyVolumeScalar, out, 0}, 0.5f), kAudioHardwareNoError);
    EXPECT_NEAR(scalar(0), 0.5f, kStep);
    EXPECT_NEAR(scalar(1), 0.5f, kStep);
    EXPECT_NEAR(scalar(2), 0.5f, kStep);
    // The scalar is a cubic volume: amplitude goes with its third power, so decibels are 20 ·
    // log10(s³) = 60 · log10(s). For 0.5 that is about -18.06 dB, not the -6.02 dB of a linear
    // gain.
    EXPECT_NEAR(decibels(0), 60.0f * std::log10(0.5f), 0.01f);

    // One channel alone; the main element follows the loudest.
    ASSERT_EQ(system.setProperty(d, {kAudioDevicePropertyVolumeScalar, out, 1}, 0.25f), kAudioHardwareNoError);
    EXPECT_NEAR(scalar(1), 0.25f, kStep);
    EXPECT_NEAR(scalar(2), 0.5f, kStep);
    EXPECT_NEAR(scalar(0), 0.5f, kStep);
    // Pan runs from 0 for left through 0.5 for the centre to 1 for right. Left is 0.25 and right
    // 0.5, a ratio of one half, so the pan lies halfway between centre and right: 1 - 0.5 / 2 =
    // 0.75.
    EXPECT_NEAR(get<float>(d, {kAudioDevicePropertyStereoPan, out}), 1.0f - 0.25f, 0.01f)
        << "left at half of right is a balance to the right";

    // Balance: the louder side stays, the other one follows.
    ASSERT_EQ(system.setProperty(d, {kAudioDevicePropertyStereoPan, out}, 0.5f), kAudioHardwareNoError);
    EXPECT_NEAR(scalar(1), 0.5f, kStep);
    EXPECT_NEAR(scalar(2), 0.5f, kStep);
    // A pan of 0.25 is halfway to the left, so right becomes half of left: 0.25 against 0.5. The
    // main element, which follows the loudest channel, therefore does not move when the balance
    // does.
    ASSERT_EQ(system.setProperty(d, {kAudioDevicePropertyStereoPan, out}, 0.25f), kAudioHardwareNoError);
    EXPECT_NEAR(get<float>(d, {kAudioDevicePropertyStereoPan, out}), 0.25f, 0.01f);
    EXPECT_NEAR(scalar(1), 0.5f, kStep);
    EXPECT_NEAR(scalar(2), 0.25f, kStep);

    ASSERT_EQ(system.setProperty(d, {kAudioDevicePropertyVolumeDecibels, out, 0}, -12.0f), kAudioHardwareNoError);
    EXPECT_NEAR(decibels(0), -12.0f, 0.01f);
    // The inverse of the decibel rule above: 10^(-12 / 60) = 10^(-0.2), about 0.631.
    EXPECT_NEAR(scalar(0), std::pow(10.0f, -12.0f / 60.0f), kStep);

    // Mutes first and unmutes last. The order matters for the next step, in which another program
    // mutes the sink: that is a change, and so a notice, only if the sink is unmuted at that
    // point.
    for (uint32_t muted : {1u, 0u}) {
        ASSERT_EQ(system.setProperty(d, {kAudioDevicePropertyMute, out, 0}, muted), kAudioHardwareNoError);
        EXPECT_EQ(get<uint32_t>(d, {kAudioDevicePropertyMute, out, 0}), muted);
    }

    // A change another program makes is heard by listeners.
    Listener mute(system, d, {kAudioDevicePropertyMute, out, 0});
    ASSERT_EQ(server.run({"pactl", "set-sink-mute", "ci_out", "1"}), 0);
    ASSERT_TRUE(eventually([&] { return mute.calls() >= 1; }));
    EXPECT_EQ(get<uint32_t>(d, {kAudioDevicePropertyMute, out, 0}), 1u);
}

TEST_F(DesktopBackendTest, ServerLostAndBack) {
    const ObjectID lost = device("ci_out");
    ASSERT_NE(lost, kAudioObjectUnknown);
    // Both listeners are in place before the server dies, since the loss is reported once and a
    // listener added later would miss it.
    Listener alive(system, lost, {kAudioDevicePropertyDeviceIsAlive});
    Listener list(system, kAudioObjectSystemObject, {kAudioHardwarePropertyDevices});

    server.kill();
    ASSERT_TRUE(eventually([&] { return alive.calls() >= 1 && list.calls() >= 1; }));
    EXPECT_EQ(get<uint32_t>(lost, {kAudioDevicePropertyDeviceIsAlive}), 0u);
    std::vector<ObjectID> devices;
    system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices);
    EXPECT_TRUE(devices.empty());
    // These calls go to System directly because the get helper would record the expected error as
    // a failure. The old ID has to refuse reads and writes of the volume, although it still
    // answers whether the device is alive.
    float volume = 0;
    EXPECT_NE(system.getProperty(lost, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0}, volume),
              kAudioHardwareNoError);
    EXPECT_NE(system.setProperty(lost, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0}, 0.5f),
              kAudioHardwareNoError);
    EXPECT_FALSE(backend->sync());

    ASSERT_TRUE(server.start()) << server.unavailableReason();
    // The first connection counts as 1, so a count of 2 means that a new one was made. The device
    // is awaited as well, because being connected does not mean that the sinks are already listed.
    ASSERT_TRUE(eventually([&] { return backend->connectionCount() >= 2 && device("ci_out") != 0; }));
    const ObjectID back = device("ci_out");
    EXPECT_NE(back, lost) << "nothing of the lost connection is used again";
    EXPECT_EQ(get<uint32_t>(back, {kAudioDevicePropertyDeviceIsAlive}), 1u);
    drain();
    // The listener is bound to the lost ID. The sink's return under a new ID must not fire it
    // again, so its count stays at the single notice of the loss.
    EXPECT_EQ(alive.calls(), 1) << "one notice each";
    // PipeWire's session manager names the default a moment after the server lists its sinks.
    EXPECT_TRUE(eventually(
        [&] { return get<ObjectID>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}) == back; }));

    // The device that came back plays again.
    CountingProc cycles;
    IOProcID proc = 0;
    // An IOProc is created, started, stopped and destroyed in that order, with the counter
    // declared before it so that it outlives the callbacks.
    ASSERT_EQ(system.createIOProcID(back, &CountingProc::run, &cycles, proc), kAudioHardwareNoError);
    ASSERT_EQ(system.start(back, proc), kAudioHardwareNoError);
    // At the 5 ms cycles the device uses by default, 50 cycles are about a quarter of a second of
    // steady running, more than a single burst at the start would give.
    EXPECT_TRUE(eventually([&] { return cycles.cycles >= 50; }));
    EXPECT_EQ(system.stop(back, proc), kAudioHardwareNoError);
    EXPECT_EQ(system.destroyIOProcID(back, proc), kAudioHardwareNoError);
}

TEST_F(DesktopBackendTest, AnApplicationsStreamsAreOneProcessUntilTheyEnd) {
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 1000, 0.5, 3.0));
    Listener processes(system, kAudioObjectSystemObject, {kAudioHardwarePropertyProcessObjectList});
    // The application.id property is set on the stream by hand so that the test knows what the
    // process object should report as its bundle ID.
    const pid_t player = server.spawn({"paplay", "-d", "ci_out", "--property=application.id=org.example.player", wav});
    ASSERT_GT(player, 0);

    ObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(eventually([&] {
        // The PID is passed as a 64-bit qualifier. While the server has not yet listed the
        // player's stream there is no process object for it, so an unknown result just means
        // polling again.
        system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslatePIDToProcessObject}, process,
                           fnd::Value(int64_t{player}));
        return process != kAudioObjectUnknown;
    }));
    EXPECT_TRUE(eventually([&] { return processes.calls() >= 1; }));
    EXPECT_EQ(get<int32_t>(process, {kAudioProcessPropertyPID}), player);
    std::string applicationID;
    ASSERT_EQ(system.getPropertyString(process, {kAudioProcessPropertyBundleID}, applicationID), kAudioHardwareNoError);
    EXPECT_EQ(applicationID, "org.example.player");
    // PipeWire's server lists a new stream before it names the sink it plays into.
    std::vector<ObjectID> devices;
    EXPECT_TRUE(eventually([&] {
        system.getPropertyList(process, {kAudioProcessPropertyDevices}, devices);
        return devices == std::vector<ObjectID>{device("ci_out")};
    })) << devices.size();
    EXPECT_TRUE(eventually([&] { return get<uint32_t>(process, {kAudioProcessPropertyIsRunningOutput}) == 1u; }));

    // Its own volume is its streams' volume.
    ASSERT_EQ(system.setProperty(process, {kAudioDevicePropertyVolumeScalar}, 0.5f), kAudioHardwareNoError);
    EXPECT_NEAR(get<float>(process, {kAudioDevicePropertyVolumeScalar}), 0.5f, 0.001f);

    // Once its stream ends the process is gone.
    server.end(player);
    // Leaving the list is not enough. The ID itself has to become invalid too, which the failing
    // PID read after this wait checks.
    ASSERT_TRUE(eventually([&] {
        std::vector<ObjectID> list;
        system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyProcessObjectList}, list);
        return std::find(list.begin(), list.end(), process) == list.end();
    }));
    int32_t pid = 0;
    EXPECT_NE(system.getProperty(process, {kAudioProcessPropertyPID}, pid), kAudioHardwareNoError);
}

// The sink each application stream plays into, by the sink's name, as the server lists them.
std::vector<std::string> sinksOfStreams(DesktopTestServer& server) {
    // Indexes are kept as text since they are only matched, never computed with. In the short
    // listings the first column is an object's own index, and the second is the name for a sink
    // but the sink's index for a stream.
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
        // A stream whose sink index is not among the sinks gets an empty name instead of being
        // dropped, so the size of the result is still the number of streams.
        out.push_back(names[sink]);
    }
    return out;
}

TEST_F(DesktopBackendTest, ATapTakesItsApplicationsStreamsAndGivesThemBack) {
    const std::string wav = server.homeDirectory() + "/tone.wav";
    // Thirty seconds of tone keep the stream alive while the tap is made and removed; a stream
    // that ended by itself would look like one that was not given back.
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.1, 30.0));
    const pid_t player = server.spawn({"paplay", "-d", "ci_out", wav});
    ObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(eventually([&] {
        system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslatePIDToProcessObject}, process,
                           fnd::Value(int64_t{player}));
        return process != kAudioObjectUnknown;
    }));

    TapDescription description;
    description.name = "OrvoAudioTap";
    description.processes = {process};
    // Muted only while tapped, so the stream has to leave ci_out when the tap is made and return
    // when it is destroyed.
    description.muteBehavior = TapMuteBehavior::MutedWhenTapped;
    ObjectID tap = kAudioObjectUnknown;
    ASSERT_EQ(system.createProcessTap(description, tap), kAudioHardwareNoError);
    // Read once and without polling: the stream must already have been moved by the time
    // createProcessTap returns.
    const std::vector<std::string> tapped = sinksOfStreams(server);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_NE(tapped[0], "ci_out") << "heard only through the tap";
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(tapped[0].rfind("orvo3d.tap.", 0), 0u) << tapped[0];
    EXPECT_EQ(backend->deviceWithUID(tapped[0]), kAudioObjectUnknown) << "the tap's sink is no device";

    std::string uid;
    ASSERT_EQ(system.getPropertyString(tap, {kAudioTapPropertyUID}, uid), kAudioHardwareNoError);
    ObjectID byUID = kAudioObjectUnknown;
    // The tap is looked up by its UID and then found in the tap list, so both routes have to lead
    // to the ID that createProcessTap returned.
    ASSERT_EQ(
        system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslateUIDToTap}, byUID, fnd::Value(uid)),
        kAudioHardwareNoError);
    EXPECT_EQ(byUID, tap);
    std::vector<ObjectID> taps;
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyTapList}, taps),
              kAudioHardwareNoError);
    EXPECT_EQ(taps, std::vector<ObjectID>{tap});

    // A stream the tapped application opens later follows it onto the tap's sink (a second player that names the
    // first one's process stands for it).
    const pid_t later =
        server.spawn({"paplay", "-d", "ci_out", "--property=application.process.id=" + std::to_string(player), wav});
    ASSERT_GT(later, 0);
    // The second player asked for ci_out and is moved only once the back end has seen its stream,
    // so this check polls where the one after creation did not.
    ASSERT_TRUE(eventually([&] {
        const std::vector<std::string> sinks = sinksOfStreams(server);
        return sinks.size() == 2 && sinks[0] == tapped[0] && sinks[1] == tapped[0];
    })) << "both streams on the tap's sink";

    ASSERT_EQ(system.destroyProcessTap(tap), kAudioHardwareNoError);
    // Again no polling: both streams must be back before destroyProcessTap returns. That includes
    // the later one, which was moved by the tap and not by its creation.
    EXPECT_EQ(sinksOfStreams(server), (std::vector<std::string>{"ci_out", "ci_out"})) << "back where they played";
    server.end(later);
    // The sink behind the tap is a module loaded into the server, and it must be unloaded with the
    // tap. Otherwise each tap would leave a sink behind on the user's server.
    EXPECT_EQ(serverSays(server, {"pactl", "list", "short", "modules"}).find("orvo3d.tap"), std::string::npos);
    EXPECT_EQ(system.destroyProcessTap(tap), kAudioHardwareBadObjectError);
    server.end(player);
}

TEST_F(DesktopBackendTest, EachApplicationOnTheBridgesSinkIsAClientOfThePacedHost) {
    // Declared before the host built on its plug-in, so that it is destroyed after it.
    FakePlugIn fake;
    PlugInHost::Options hostOptions;
    // In paced mode the device's cycles are driven from outside instead of by a clock of the
    // host's own; here the bridge does that from its sink. The capture counter therefore shows
    // whether the bridge is running.
    hostOptions.clockMode = PlugInHost::ClockMode::Paced;
    hostOptions.bufferFrameSize = 256;
    hostOptions.storagePath = server.homeDirectory() + "/storage.plist";
    auto made = PlugInHost::make(fake.plugIn(), hostOptions);
    ASSERT_TRUE(made.ok());
    auto host = made.value();
    host->install(system);
    const ObjectID virtualDevice = host->objectID(FakePlugIn::kDevice);
    CountingProc capture;
    IOProcID captureProc = 0;
    ASSERT_EQ(system.createIOProcID(virtualDevice, &CountingProc::run, &capture, captureProc), kAudioHardwareNoError);
    // The device is started before the bridge exists, so the cycles awaited below can be put down
    // to the bridge's pacing.
    ASSERT_EQ(system.start(virtualDevice, captureProc), kAudioHardwareNoError);

    DesktopBackend::BridgeOptions options = bridgeOptions();
    // Replaces the placeholder ID of the shared options with the object ID under which this System
    // knows the fake device.
    options.virtualDevice = virtualDevice;
    options.host = host;
    ASSERT_EQ(backend->startBridge(options), kAudioHardwareNoError);
    // The sink's monitor paces the device even while nobody plays.
    ASSERT_TRUE(eventually([&] { return capture.cycles >= 10; }));

    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 1000, 0.5, 20.0));
    const pid_t player =
        server.spawn({"paplay", "-d", "orvo3d.OrvoAudio", "--property=application.id=org.example.player", wav});
    // The clients are keyed by PID, so the player is found by the PID that spawn returned. The
    // mapped value is the client ID under which its audio reaches the plug-in.
    ASSERT_TRUE(eventually([&] { return backend->bridgeClients().count(player) == 1; }));
    const uint32_t client = backend->bridgeClients().at(player);
    // Its audio reaches the driver's mix for that client.
    ASSERT_TRUE(eventually([&] {
        // Just the first sample per client is recorded for a cycle, and a sine may be near zero
        // there. One cycle above 0.01 is therefore enough, and silence never gets that far.
        for (const auto& cycle : fake.cycles()) {
            auto it = cycle.firstSample.find(client);
            if (it != cycle.firstSample.end() && std::fabs(it->second) > 0.01f) {
                return true;
            }
        }
        return false;
    }));

    // Taken down from the outside in: the player first, then the bridge once its client is gone,
    // then the capture IOProc, and the host last. The device thus still exists while the bridge
    // and the IOProc let go of it.
    server.end(player);
    ASSERT_TRUE(eventually([&] { return backend->bridgeClients().empty(); }));
    backend->stopBridge();
    system.stop(virtualDevice, captureProc);
    system.destroyIOProcID(virtualDevice, captureProc);
    host->uninstall();
}

// Plays a sine on every channel and keeps the device times it was given.
struct SineProc {
    // The plain fields are set before the IOProc starts and belong to the callback afterwards. The
    // two atomics are what the test reads while it runs.
    double frequency = 1000;
    double amplitude = 0.5;
    double rate = 48000;
    double phase = 0;
    std::atomic<uint64_t> frames{0};
    std::atomic<double> lastRateScalar{0};

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                        au::BufferList* out, const au::TimeStamp* outputTime, void* data) {
        auto& self = *static_cast<SineProc*>(data);
        auto& b = (*out)[0];
        const uint32_t frames = out->frames(0);
        for (uint32_t f = 0; f < frames; ++f) {
            const float v = static_cast<float>(self.amplitude * std::sin(self.phase));
            // At 1000 Hz and 48000 Hz each frame advances the phase by 2π / 48, about 0.131, so a
            // period is 48 frames. The phase is kept between calls, which joins the cycles without
            // a click.
            self.phase += 2 * M_PI * self.frequency / self.rate;
            for (uint32_t c = 0; c < b.numberChannels; ++c) {
                // The buffer is interleaved: frame f of a stereo buffer occupies the floats 2f and
                // 2f + 1, and both get the same value.
                b.floats()[f * b.numberChannels + c] = v;
            }
        }
        // Wrapped once a cycle so that the phase stays small and keeps its precision however long
        // the device runs.
        self.phase = std::fmod(self.phase, 2 * M_PI);
        self.frames.fetch_add(frames);
        self.lastRateScalar.store(outputTime->rateScalar);
        return 0;
    }
};

// Reads interleaved float32 stereo written by parec; the samples of the left channel.
std::vector<float> leftChannel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    // A stereo float frame is 8 bytes, of which the first 4 are the left sample. The recorder may
    // still be writing, so an incomplete frame at the end is left for the next read; a file that
    // does not exist yet gives an empty result, which makes this usable in a poll.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        float v = 0;
        std::memcpy(&v, bytes.data() + i, sizeof(v));
        left.push_back(v);
    }
    return left;
}

TEST_F(DesktopBackendTest, AnIOProcPlaysASineThatTheSinksMonitorHearsAtItsLevelAndPitch) {
    const ObjectID d = device("ci_out");
    SineProc sine;
    IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(d, &SineProc::run, &sine, proc), kAudioHardwareNoError);
    au::TimeStamp before;
    // A device that is not running has no current time. The same error is expected again after the
    // stop below.
    EXPECT_EQ(system.getCurrentTime(d, before), kAudioHardwareNotRunningError);
    ASSERT_EQ(system.start(d, proc), kAudioHardwareNoError);
    ASSERT_TRUE(eventually([&] { return get<uint32_t>(d, {kAudioDevicePropertyDeviceIsRunning}) == 1u; }));

    const std::string recording = server.homeDirectory() + "/monitor.raw";
    // The monitor is a source that carries what the sink plays, so this records the device's
    // output after the server has handled it. Rate, format and channel count are fixed to match
    // what leftChannel expects.
    const pid_t parec = server.spawn({"parec", "-d", "ci_out.monitor", "--raw", "--format=float32le", "--rate=48000",
                                      "--channels=2", "--latency-msec=10"},
                                     recording);
    ASSERT_GT(parec, 0);
    // Two seconds heard, and the rate measured over more than two.
    ASSERT_TRUE(eventually([&] { return leftChannel(recording).size() >= 96000 && sine.frames >= 168000; }));
    server.end(parec);
    au::TimeStamp first;
    au::TimeStamp later;
    ASSERT_EQ(system.getCurrentTime(d, first), kAudioHardwareNoError);
    // Another 10000 frames beyond the earlier threshold, about 0.2 s, so that the two time stamps
    // lie apart and both sample time and host time must have advanced.
    ASSERT_TRUE(eventually([&] { return sine.frames >= 178000; }));
    ASSERT_EQ(system.getCurrentTime(d, later), kAudioHardwareNoError);
    EXPECT_GT(later.sampleTime, first.sampleTime);
    EXPECT_GT(later.hostTime, first.hostTime);
    // A loaded machine may drive the rate to its ±0.5 % bound; the bound itself (0.995 in binary) must pass.
    constexpr double kRateBound = 0.005 + 1e-9;
    EXPECT_NEAR(later.rateScalar, 1.0, kRateBound);
    EXPECT_NEAR(sine.lastRateScalar.load(), 1.0, kRateBound);
    ASSERT_EQ(system.stop(d, proc), kAudioHardwareNoError);
    EXPECT_EQ(system.getCurrentTime(d, later), kAudioHardwareNotRunningError);
    EXPECT_EQ(system.destroyIOProcID(d, proc), kAudioHardwareNoError);

    // What the monitor heard past the start. A loaded machine may leave gaps (bench/ counts them), so the level and
    // the pitch are the medians over 10 ms windows and half periods.
    const std::vector<float> heard = leftChannel(recording);
    auto firstSound = std::find_if(heard.begin(), heard.end(), [](float v) { return std::fabs(v) > 0.05f; });
    // Makes sure that everything read below exists: 4800 samples, or 0.1 s, skipped after the
    // first sound to get past the start, and then one full second to measure.
    ASSERT_GT(heard.end() - firstSound, 48000 + 4800);
    const auto from = firstSound + 4800;
    std::vector<double> levels;
    // A window of 480 samples holds exactly ten periods of 1 kHz, so its RMS does not depend on
    // the phase at which it begins. For an amplitude of 0.5 it is 0.5 / √2, about 0.354.
    for (auto w = from; w + 480 <= from + 48000; w += 480) {
        double energy = 0;
        for (auto it = w; it != w + 480; ++it) {
            energy += double(*it) * *it;
        }
        levels.push_back(std::sqrt(energy / 480));
    }
    std::vector<double> halfPeriods;
    auto last = from;
    for (auto it = from + 1; it != from + 48000; ++it) {
        // A zero counts as positive, so a crossing that lands exactly on zero is counted once. The
        // first length is measured from an arbitrary point and may be short, which the median
        // absorbs.
        if ((*(it - 1) < 0) != (*it < 0)) {
            halfPeriods.push_back(double(it - last));
            last = it;
        }
    }
    // Takes a copy because nth_element reorders its input. For an even count it gives the upper of
    // the two middle values. It needs at least one value.
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    // One second of 1 kHz has about 2000 half periods. The bound is far lower and merely makes
    // sure that the median rests on real crossings and not on a mostly silent recording.
    ASSERT_GT(halfPeriods.size(), 100u);
    EXPECT_NEAR(median(levels), 0.5 / std::sqrt(2.0), 0.02);
    // A half period of 24 samples gives exactly 1000 Hz; 23 gives about 1043 and 25 gives 960. The
    // tolerance of 45 admits just these whole-sample neighbours.
    EXPECT_NEAR(48000.0 / (2 * median(halfPeriods)), 1000.0, 45.0) << "24 samples a half period, give or take one";
    EXPECT_LE(*std::max_element(from, from + 48000), 0.52f);
}

// Plays what it records at half its level, and notes how loud the loudest input was.
struct HalvingProc {
    std::atomic<float> inputPeak{0};
    std::atomic<int> cycles{0};
    // Cycles whose input and output differed in length.
    std::atomic<int> mismatched{0};
    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList* in, const au::TimeStamp*,
                        au::BufferList* out, const au::TimeStamp*, void* data) {
        auto& self = *static_cast<HalvingProc*>(data);
        ++self.cycles;
        // With no input or no output buffer there is nothing to copy. The cycle is still counted,
        // but it is not a mismatch.
        if (in->count() == 0 || out->count() == 0) {
            return 0;
        }
        const au::AudioBuffer& from = (*in)[0];
        au::AudioBuffer& to = (*out)[0];
        const auto* source = static_cast<const float*>(from.data);
        auto* target = static_cast<float*>(to.data);
        // Frames are derived from the byte count: 1920 bytes of stereo float are 1920 / (4 · 2) =
        // 240. Input and output are each divided by their own channel count, because they may
        // differ in channels and still agree in length.
        const size_t frames = to.dataByteSize / (sizeof(float) * to.numberChannels);
        if (from.dataByteSize / (sizeof(float) * from.numberChannels) != frames) {
            ++self.mismatched;
            return 0;
        }
        // The peak is gathered in a local and stored once at the end. Loading and storing
        // separately loses nothing, as this callback is the only writer.
        float peak = self.inputPeak.load();
        for (size_t f = 0; f < frames; ++f) {
            for (size_t c = 0; c < to.numberChannels; ++c) {
                // Output channels beyond the last input channel repeat that last one, so a mono
                // input would feed both sides of a stereo output and the index stays inside the
                // source buffer.
                const float v = source[f * from.numberChannels + std::min<size_t>(c, from.numberChannels - 1)];
                peak = std::max(peak, std::fabs(v));
                target[f * to.numberChannels + c] = 0.5f * v;
            }
        }
        self.inputPeak.store(peak);
        return 0;
    }
};

TEST_F(DesktopBackendTest, AnAggregateOfATapAndASinkHearsTheTappedApplicationAndPlaysIntoTheSink) {
    const std::string wav = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(wav, 440, 0.4, 60.0));
    const pid_t player = server.spawn({"paplay", "-d", "ci_out", wav});
    ObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(eventually([&] {
        system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslatePIDToProcessObject}, process,
                           fnd::Value(int64_t{player}));
        return process != kAudioObjectUnknown;
    }));
    TapDescription description;
    description.name = "OrvoAudioTap";
    description.processes = {process};
    // The application must be silent on the sink while it is tapped; otherwise its own 0.4 tone
    // would add to the halved copy and spoil the level measured at the end.
    description.muteBehavior = TapMuteBehavior::MutedWhenTapped;
    ObjectID tap = kAudioObjectUnknown;
    ASSERT_EQ(system.createProcessTap(description, tap), kAudioHardwareNoError);
    std::string tapUID;
    ASSERT_EQ(system.getPropertyString(tap, {kAudioTapPropertyUID}, tapUID), kAudioHardwareNoError);

    // Made and composed the way the capture side does it: by name and UID first, then sub-device and tap.
    ObjectID aggregate = kAudioObjectUnknown;
    const fnd::Value composition{{kAudioAggregateDeviceNameKey, std::string("OrvoAudioDevice")},
                                 {kAudioAggregateDeviceUIDKey, std::string("aggregate-under-test")}};
    ASSERT_EQ(system.createAggregateDevice(composition, aggregate), kAudioHardwareNoError);
    ObjectID twin = kAudioObjectUnknown;
    // The second creation uses the identical composition, so the UID already in use is what makes
    // it fail, and the first aggregate must stay usable afterwards.
    EXPECT_EQ(system.createAggregateDevice(composition, twin), kAudioHardwareIllegalOperationError)
        << "one aggregate a UID";
    std::vector<ObjectID> devices;
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices),
              kAudioHardwareNoError);
    EXPECT_NE(std::find(devices.begin(), devices.end(), aggregate), devices.end());
    EXPECT_EQ(get<uint32_t>(aggregate, {kAudioDevicePropertyTransportType, kAudioObjectPropertyScopeOutput}),
              kAudioDeviceTransportTypeAggregate);
    std::string uid;
    ASSERT_EQ(system.getPropertyString(aggregate, {kAudioDevicePropertyDeviceUID}, uid), kAudioHardwareNoError);
    EXPECT_EQ(uid, "aggregate-under-test");
    // Sub-devices and taps are both given as arrays of UID strings, not object IDs. They are set
    // on the living aggregate before any IOProc is created on it.
    fnd::Value subDevices = fnd::Value::array();
    subDevices.push_back(fnd::Value(std::string("ci_out")));
    ASSERT_EQ(system.setPropertyValue(aggregate, {kAudioAggregateDevicePropertyFullSubDeviceList}, subDevices),
              kAudioHardwareNoError);
    fnd::Value taps = fnd::Value::array();
    taps.push_back(fnd::Value(tapUID));
    ASSERT_EQ(system.setPropertyValue(aggregate, {kAudioAggregateDevicePropertyTapList}, taps), kAudioHardwareNoError);
    fnd::Value readBack;
    ASSERT_EQ(system.getPropertyValue(aggregate, {kAudioAggregateDevicePropertyTapList}, readBack),
              kAudioHardwareNoError);
    ASSERT_TRUE(readBack.isArray());
    ASSERT_EQ(readBack.size(), 1u);
    EXPECT_EQ(readBack[0].stringValue(), tapUID);

    HalvingProc halving;
    IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(aggregate, &HalvingProc::run, &halving, proc), kAudioHardwareNoError);
    ASSERT_EQ(system.start(aggregate, proc), kAudioHardwareNoError);
    EXPECT_EQ(get<uint32_t>(aggregate, {kAudioDevicePropertyDeviceIsRunning}), 1u);
    const std::string recording = server.homeDirectory() + "/monitor.raw";
    const pid_t parec = server.spawn({"parec", "-d", "ci_out.monitor", "--raw", "--format=float32le", "--rate=48000",
                                      "--channels=2", "--latency-msec=10"},
                                     recording);
    ASSERT_GT(parec, 0);
    // A second of the tone heard on the sink, past its first sound.
    auto heardEnough = [&] {
        const std::vector<float> heard = leftChannel(recording);
        auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return std::fabs(v) > 0.1f; });
        return heard.end() - first > 48000 + 4800;
    };
    ASSERT_TRUE(eventually(heardEnough));
    server.end(parec);
    // The input peak is the tone's full amplitude of 0.4 because it is taken before the halving.
    // Together with the 0.2 measured on the sink, it shows where in the path the gain was applied.
    EXPECT_NEAR(halving.inputPeak.load(), 0.4f, 0.02f) << "the input is the tapped application";
    EXPECT_EQ(halving.mismatched.load(), 0);
    ASSERT_EQ(system.stop(aggregate, proc), kAudioHardwareNoError);
    EXPECT_EQ(system.destroyIOProcID(aggregate, proc), kAudioHardwareNoError);

    // Heard only through the aggregate, at half the level and the tone's pitch (medians: a loaded machine may leave
    // gaps).
    const std::vector<float> heard = leftChannel(recording);
    // The poll above already saw more than 52800 samples after the first sound, so skipping 4800
    // here leaves the full second that the loops below walk through.
    const auto from = std::find_if(heard.begin(), heard.end(), [](float v) { return std::fabs(v) > 0.1f; }) + 4800;
    std::vector<double> peaks;
    // Peaks are used here instead of RMS: a period of 440 Hz is about 109 samples, so a window of
    // 480 holds no whole number of periods, but it does hold at least four crests.
    for (auto w = from; w + 480 <= from + 48000; w += 480) {
        float peak = 0;
        for (auto it = w; it != w + 480; ++it) {
            peak = std::max(peak, std::fabs(*it));
        }
        peaks.push_back(peak);
    }
    std::vector<double> halfPeriods;
    auto last = from;
    for (auto it = from + 1; it != from + 48000; ++it) {
        if ((*(it - 1) < 0) != (*it < 0)) {
            halfPeriods.push_back(double(it - last));
            last = it;
        }
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    ASSERT_GT(halfPeriods.size(), 100u);
    EXPECT_NEAR(median(peaks), 0.2, 0.02);
    // A half period is about 54.5 samples, so the median is a whole 54 or 55, giving about 444 or
    // 436 Hz. Both are well within 20 Hz.
    EXPECT_NEAR(48000.0 / (2 * median(halfPeriods)), 440.0, 20.0);
    // The halved tone peaks at 0.2. If the original at 0.4 leaked in as well, the sum could reach
    // far above 0.22, even if this happened too briefly to move the median.
    EXPECT_LE(*std::max_element(from, from + 48000), 0.22f) << "nothing of the original reaches the sink";

    // The aggregate goes before the tap it was composed of, so the tap is no longer in use when it
    // is destroyed.
    ASSERT_EQ(system.destroyAggregateDevice(aggregate), kAudioHardwareNoError);
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices),
              kAudioHardwareNoError);
    EXPECT_EQ(std::find(devices.begin(), devices.end(), aggregate), devices.end());
    EXPECT_EQ(system.destroyAggregateDevice(aggregate), kAudioHardwareBadObjectError);
    ASSERT_EQ(system.destroyProcessTap(tap), kAudioHardwareNoError);
    server.end(player);
}

// Stalls its thread once when asked, long enough for any playback target to run dry.
struct StallingProc {
    std::atomic<bool> stall{false};
    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*, au::BufferList*,
                        const au::TimeStamp*, void* data) {
        auto& self = *static_cast<StallingProc*>(data);
        // exchange reads and clears the request in one step, so a request made by the test thread
        // stalls one single cycle and the cycles after it run normally.
        if (self.stall.exchange(false)) {
            // 300 ms is well above the 80 ms that the test takes as the highest target, so the
            // stream runs dry even if the target had already been raised.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return 0;
    }
};

// 'saft' and 'ltnc' together are what the server keeps ahead of the sink for the device's stream: its own buffer and
// the sink's latency, about the playback target once the stream runs, and both follow a target an under-run raised.
TEST_F(DesktopBackendTest, AnUnderRunRaisesThePlaybackTargetThatSafetyOffsetAndLatencyReport) {
    const ObjectID d = device("ci_out");
    const PropertyAddress safety{kAudioDevicePropertySafetyOffset, kAudioObjectPropertyScopeOutput};
    const PropertyAddress latency{kAudioDevicePropertyLatency, kAudioObjectPropertyScopeOutput};
    const PropertyAddress buffer{kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeOutput};
    EXPECT_EQ(get<uint32_t>(d, safety), 960u) << "20 ms at 48 kHz asked for";
    EXPECT_EQ(get<uint32_t>(d, buffer), 240u) << "cycles of 5 ms";
    // The sum is checked and not its parts, since how much sits in the server's buffer and how
    // much in the sink's latency is up to the server.
    auto held = [&] { return get<uint32_t>(d, safety) + get<uint32_t>(d, latency); };
    Listener safetyChanges(system, d, safety);
    Listener latencyChanges(system, d, latency);
    StallingProc stalling;
    IOProcID proc = 0;
    ASSERT_EQ(system.createIOProcID(d, &StallingProc::run, &stalling, proc), kAudioHardwareNoError);
    ASSERT_EQ(system.start(d, proc), kAudioHardwareNoError);
    ASSERT_TRUE(eventually([&] { return safetyChanges.calls() >= 1 && latencyChanges.calls() >= 1; }))
        << "the server's set-up of the stream is reported";
    // PipeWire's server grants a buffer in steps of its graph's quantum, which may fall short of the 20 ms asked.
    EXPECT_GE(held(), server.kind() == DesktopTestServer::Kind::PipeWire ? 480u : 960u);

    // Setting up the stream has already caused notices. The counts are noted before the stall so
    // that only later ones satisfy the waits below.
    const int safetyBefore = safetyChanges.calls();
    const int latencyBefore = latencyChanges.calls();
    stalling.stall = true;
    // 960 + 480 = 1440 frames, or 30 ms at 48 kHz: the 20 ms first asked for and one step of 10
    // ms.
    EXPECT_TRUE(eventually([&] { return held() >= 960u + 480u; })) << "the target raised a step of 10 ms";
    EXPECT_TRUE(eventually([&] { return safetyChanges.calls() > safetyBefore; }));
    EXPECT_TRUE(eventually([&] { return latencyChanges.calls() > latencyBefore; }))
        << "the sink's latency grows with the target";
    // 3840 frames are 80 ms. Two cycles of 240 frames are allowed on top, making 4320, since the
    // buffer and the latency are read separately and need not describe the same instant.
    EXPECT_LE(held(), 3840u + 2 * 240u) << "never beyond 80 ms";
    EXPECT_TRUE(safetyChanges.onMain() && latencyChanges.onMain());
    ASSERT_EQ(system.stop(d, proc), kAudioHardwareNoError);
    system.destroyIOProcID(d, proc);
}

// Rules every back end's devices keep, checked on a simulated stereo output and on the test server's sink alike.
class BothBackEnds : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The parameter is a C string, so it is turned into a std::string to compare the text and
        // not the pointers.
        if (std::string(GetParam()) == "simulated") {
            sim = SimulatedBackend::install(SimulatedBackend::ClockMode::Manual, system);
            DeviceDescription description;
            description.name = "Null Output";
            // The simulated device takes the UID and the stereo shape of the server's sink, so the
            // tests need not know which back end they run on. The 2 is the channel count of its
            // single output stream.
            description.uid = "ci_out";
            description.outputStreams = {2};
            device = sim->addDevice(description);
        } else {
            server = std::make_unique<DesktopTestServer>();
            ORVO_REQUIRE_DESKTOP_SERVER(*server);
            DesktopBackend::Options options;
            options.runtimeDirectory = server->runtimeDirectory();
            options.serverVariable = std::string();
            desktop = DesktopBackend::install(options, system);
            ASSERT_TRUE(desktop->waitUntilReady(30));
            device = desktop->deviceWithUID("ci_out");
        }
        ASSERT_NE(device, kAudioObjectUnknown);
    }
    void TearDown() override {
        // At most one of the two back ends exists, and neither does if SetUp ended early.
        if (sim) {
            sim->uninstall();
        }
        if (desktop) {
            desktop->uninstall();
        }
    }

    // Held by pointer so that the simulated runs start no server. It is declared ahead of the back
    // ends and therefore destroyed after them.
    std::unique_ptr<DesktopTestServer> server;
    System system;
    std::shared_ptr<SimulatedBackend> sim;
    std::shared_ptr<DesktopBackend> desktop;
    ObjectID device = kAudioObjectUnknown;
};

TEST_P(BothBackEnds, NamesCountTheirTerminatorAndReferencesTravelAsValues) {
    std::string name;
    ASSERT_EQ(system.getPropertyString(device, {kAudioObjectPropertyName}, name), kAudioHardwareNoError);
    uint32_t size = 0;
    ASSERT_EQ(system.getPropertyDataSize(device, {kAudioDevicePropertyDeviceName}, size), kAudioHardwareNoError);
    EXPECT_EQ(size, name.size() + 1) << "the terminator counts";
    char cut[4] = {'x', 'x', 'x', 'x'};
    size = sizeof(cut);
    // The size goes in as the room available and comes out as the bytes written. For the name
    // "Null Output" the full size is 12, and a buffer of 4 receives "Nul" and the terminator. The
    // buffer was filled with x, so the final zero must have been written by the call.
    ASSERT_EQ(system.getPropertyData(device, {kAudioDevicePropertyDeviceName}, size, cut), kAudioHardwareNoError);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(cut[3], '\0') << "cut to the room given, still terminated";

    std::string uid;
    ASSERT_EQ(system.getPropertyString(device, {kAudioDevicePropertyDeviceUID}, uid), kAudioHardwareNoError);
    EXPECT_EQ(uid, "ci_out");
    char bytes[16];
    size = sizeof(bytes);
    // The UID is a reference property and has no plain byte form, so asking for raw bytes is
    // refused even though 16 would hold the text. It has to be read with getPropertyString, as
    // above.
    EXPECT_EQ(system.getPropertyData(device, {kAudioDevicePropertyDeviceUID}, size, bytes),
              kAudioHardwareIllegalOperationError);
}

TEST_P(BothBackEnds, FormatLayoutAndStreamsAgree) {
    const PropertyScope out = kAudioObjectPropertyScopeOutput;
    double rate = 0;
    ASSERT_EQ(system.getProperty(device, {kAudioDevicePropertyNominalSampleRate}, rate), kAudioHardwareNoError);
    au::StreamDescription format;
    ASSERT_EQ(system.getProperty(device, {kAudioDevicePropertyStreamFormat, out}, format), kAudioHardwareNoError);
    EXPECT_TRUE(format.isFloat32());
    EXPECT_EQ(format.sampleRate, rate);
    EXPECT_EQ(format.channelsPerFrame, 2u);

    std::vector<ObjectID> streams;
    ASSERT_EQ(system.getPropertyList(device, {kAudioDevicePropertyStreams, out}, streams), kAudioHardwareNoError);
    ASSERT_EQ(streams.size(), 1u);
    // Starts at a value that is no direction, so that the expected 0, for output, must have been
    // written by the call.
    uint32_t direction = 9;
    ASSERT_EQ(system.getProperty(streams[0], {kAudioStreamPropertyDirection}, direction), kAudioHardwareNoError);
    EXPECT_EQ(direction, 0u);
    ObjectID owner = 0;
    ASSERT_EQ(system.getProperty(streams[0], {kAudioObjectPropertyOwner}, owner), kAudioHardwareNoError);
    EXPECT_EQ(owner, device);
    // Reuses the vector that still holds the output stream: the call has to empty it, and an
    // output device succeeds with an empty list for the input scope instead of failing.
    ASSERT_EQ(system.getPropertyList(device, {kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput}, streams),
              kAudioHardwareNoError);
    EXPECT_TRUE(streams.empty());

    // The own rate is accepted; the buffer size moves within its range.
    EXPECT_EQ(system.setProperty(device, {kAudioDevicePropertyNominalSampleRate}, rate), kAudioHardwareNoError);
    ValueRange range;
    ASSERT_EQ(system.getProperty(device, {kAudioDevicePropertyBufferFrameSizeRange}, range), kAudioHardwareNoError);
    const uint32_t frames = 256;
    // Checks that 256 lies above the device's minimum before setting it, so a refusal would not be
    // confused with a size out of range.
    ASSERT_GE(double(frames), range.minimum);
    ASSERT_EQ(system.setProperty(device, {kAudioDevicePropertyBufferFrameSize}, frames), kAudioHardwareNoError);
    uint32_t now = 0;
    ASSERT_EQ(system.getProperty(device, {kAudioDevicePropertyBufferFrameSize}, now), kAudioHardwareNoError);
    EXPECT_EQ(now, frames);
    // One frame above the reported maximum is the smallest size that is too large, so this checks
    // that the range told to callers is the one enforced.
    EXPECT_EQ(system.setProperty(device, {kAudioDevicePropertyBufferFrameSize}, uint32_t(range.maximum) + 1),
              kAudioHardwareIllegalOperationError);
}

TEST_P(BothBackEnds, ErrorsSayWhatWentWrong) {
    uint32_t value = 0;
    EXPECT_EQ(system.getProperty(device, {au::fourcc("zzzz")}, value), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(system.getProperty(ObjectID{987654}, {kAudioDevicePropertyDeviceIsAlive}, value),
              kAudioHardwareBadObjectError);
    // The property holds a 32-bit value and this is 2 bytes. The error must be about the size, not
    // about the value 1 being out of range.
    const uint16_t tooShort = 1;
    EXPECT_EQ(system.setProperty(device, {kAudioDevicePropertyBufferFrameSize}, tooShort),
              kAudioHardwareBadPropertySizeError);
    bool settable = true;
    ASSERT_EQ(system.isPropertySettable(device, {kAudioDevicePropertyDeviceUID}, settable), kAudioHardwareNoError);
    EXPECT_FALSE(settable);
    // Being reported as not settable and refusing the write are two separate answers, and they
    // have to agree.
    EXPECT_EQ(system.setPropertyValue(device, {kAudioDevicePropertyDeviceUID}, fnd::Value(std::string("x"))),
              kAudioHardwareIllegalOperationError);
}

// The text selects the branch in SetUp: "simulated" builds the simulated device, and any other
// value goes to the test server.
INSTANTIATE_TEST_SUITE_P(Desktop, BothBackEnds, ::testing::Values("simulated", "desktop"));

} // namespace
} // namespace hal
