#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/testsupport/FakePlugIn.h"
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <unistd.h>

namespace hal {
namespace {

// Counts its cycles, writes a constant into its output and keeps the first input sample it saw.
struct Proc {
    float write = 0.0f;
    std::atomic<int> cycles{0};
    std::atomic<float> input{-1.0f};
    std::mutex mutex;
    std::condition_variable ran;

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList* in, const au::TimeStamp*,
                        au::BufferList* out, const au::TimeStamp*, void* data) {
        auto& self = *static_cast<Proc*>(data);
        if (in->count() > 0) {
            self.input.store((*in)[0].floats()[0]);
        }
        auto& b = (*out)[0];
        std::fill(b.floats(), b.floats() + b.floatCount(), self.write);
        self.cycles.fetch_add(1);
        self.ran.notify_all();
        return 0;
    }
};

class PlugInHostTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (host) {
            host->uninstall();
            host.reset();
        }
    }
    void make(PlugInHost::ClockMode mode = PlugInHost::ClockMode::Manual) {
        PlugInHost::Options options;
        options.clockMode = mode;
        options.storagePath = folder + "/storage.plist";
        options.bufferFrameSize = 256;
        auto made = PlugInHost::make(fake.plugIn(), options);
        ASSERT_TRUE(made.ok()) << made.error().localizedDescription();
        host = made.value();
        host->install(system);
    }
    ObjectID device() { return host->objectID(FakePlugIn::kDevice); }

    fnd::test::TemporaryHome home{"orvo-host-test"};
    const std::string folder = home.path();
    System system;
    FakePlugIn fake;
    std::shared_ptr<PlugInHost> host;
};

TEST_F(PlugInHostTest, PublishesTheDriversObjectsAndTranslatesIdsBothWays) {
    make();
    const ObjectID plugIn = host->objectID(1);
    ASSERT_NE(device(), kAudioObjectUnknown);
    for (ObjectID local : {1u, 3u, 4u, 6u}) {
        EXPECT_GE(host->objectID(local), 32u) << local;
        EXPECT_EQ(host->plugInObjectID(host->objectID(local)), local);
    }
    EXPECT_EQ(host->objectID(5), kAudioObjectUnknown);

    // Values that carry ids carry device-layer ids.
    std::vector<ObjectID> ids;
    ASSERT_EQ(system.getPropertyList(device(), {kAudioDevicePropertyStreams}, ids), 0);
    EXPECT_EQ(ids, (std::vector<ObjectID>{host->objectID(4), host->objectID(6)}));
    ObjectID owner = 0;
    ASSERT_EQ(system.getProperty(device(), {kAudioObjectPropertyOwner}, owner), 0);
    EXPECT_EQ(owner, plugIn);
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, ids), 0);
    EXPECT_EQ(ids, std::vector<ObjectID>{device()});
    ObjectID found = 0;
    ASSERT_EQ(system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDeviceForUID}, found,
                                 fnd::Value("fake-device")),
              0);
    EXPECT_EQ(found, device());

    // References travel as values; the driver's own list says which of its properties are references.
    std::string name;
    ASSERT_EQ(system.getPropertyString(device(), {kAudioObjectPropertyName}, name), 0);
    EXPECT_EQ(name, "Fake Device");
    fnd::Value value;
    ASSERT_EQ(system.getPropertyValue(device(), {FakePlugIn::kFakeProperty}, value), 0);
    EXPECT_EQ(value, fnd::Value("fake value"));
    uint8_t bytes[16] = {};
    uint32_t room = sizeof(bytes);
    EXPECT_EQ(system.getPropertyData(device(), {FakePlugIn::kFakeProperty}, room, bytes),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system.setPropertyData(device(), {FakePlugIn::kFakeProperty}, sizeof(bytes), bytes),
              kAudioHardwareIllegalOperationError);
    // Too small for a reference: the driver says so itself, without seeing the bytes.
    EXPECT_EQ(system.setPropertyData(device(), {FakePlugIn::kFakeProperty}, 4, bytes),
              kAudioHardwareBadPropertySizeError);

    // What the audio server answers for the driver's devices.
    char cName[5] = {};
    room = sizeof(cName);
    ASSERT_EQ(system.getPropertyData(device(), {kAudioDevicePropertyDeviceName}, room, cName), 0);
    EXPECT_STREQ(cName, "Fake");
    uint32_t frames = 0;
    ASSERT_EQ(system.getProperty(device(), {kAudioDevicePropertyBufferFrameSize}, frames), 0);
    EXPECT_EQ(frames, 256u);
    EXPECT_EQ(system.setProperty(device(), {kAudioDevicePropertyBufferFrameSize}, uint32_t{8}),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(system.setProperty(device(), {kAudioDevicePropertyBufferFrameSize}, uint32_t{128}), 0);
}

TEST_F(PlugInHostTest, ChangesReachListenersLaterAndNeverCallBackIntoTheDriver) {
    make();
    std::atomic<int> heard{0};
    auto queue = fnd::DispatchQueue::serial("test.listener");
    PropertyListenerBlock block([&](const std::vector<PropertyAddress>&) { heard.fetch_add(1); });
    ASSERT_EQ(system.addPropertyListener(device(), {FakePlugIn::kFakeProperty}, queue, block), 0);
    const fnd::Value value("x");
    ASSERT_EQ(system.setPropertyValue(device(), {FakePlugIn::kFakeProperty}, value), 0);
    host->flush();
    queue->sync([] {});
    EXPECT_EQ(heard.load(), 1);
    EXPECT_EQ(fake.reentries.load(), 0);
    system.removePropertyListener(device(), {FakePlugIn::kFakeProperty}, queue, block);
}

TEST_F(PlugInHostTest, ConfigurationRequestIsPerformedOnTheControlThreadAndReported) {
    make();
    std::mutex mutex;
    std::condition_variable done;
    std::vector<PropertySelector> heard;
    auto queue = fnd::DispatchQueue::serial("test.listener");
    PropertyListenerBlock block([&](const std::vector<PropertyAddress>& addresses) {
        std::lock_guard lock(mutex);
        for (const auto& a : addresses) {
            heard.push_back(a.selector);
        }
        done.notify_all();
    });
    const PropertyAddress any{kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
                              kAudioObjectPropertyElementWildcard};
    ASSERT_EQ(system.addPropertyListener(device(), any, queue, block), 0);

    ASSERT_EQ(system.setProperty(device(), {kAudioDevicePropertyNominalSampleRate}, 48000.0), 0);
    host->flush();
    EXPECT_EQ(fake.sampleRate.load(), 48000.0);
    EXPECT_NE(fake.performThread, std::this_thread::get_id());
    EXPECT_EQ(fake.reentries.load(), 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(5), [&] {
            return std::count(heard.begin(), heard.end(), kAudioDevicePropertyNominalSampleRate) == 1 &&
                   std::count(heard.begin(), heard.end(), kAudioDevicePropertyStreamConfiguration) == 2;
        }));
    }
    system.removePropertyListener(device(), any, queue, block);
}

TEST_F(PlugInHostTest, EachCycleReadsOnceAndMixesOncePerPlayingClient) {
    make();
    const uint32_t a = host->addClient(device(), 100, "org.example.a");
    const uint32_t b = host->addClient(device(), 200, "org.example.b");
    const uint32_t idle = host->addClient(device(), 300, "org.example.idle");
    ASSERT_NE(a * b * idle, 0u);
    Proc a1, b1, b2;
    a1.write = 0.5f;
    b1.write = 0.1f;
    b2.write = 0.2f;
    IOProcID ids[3] = {};
    ASSERT_EQ(host->createClientIOProcID(a, &Proc::run, &a1, ids[0]), 0);
    ASSERT_EQ(host->createClientIOProcID(b, &Proc::run, &b1, ids[1]), 0);
    ASSERT_EQ(host->createClientIOProcID(b, &Proc::run, &b2, ids[2]), 0);
    for (IOProcID id : ids) {
        ASSERT_EQ(system.start(device(), id), 0);
    }
    EXPECT_EQ(fake.starts.load(), 2);

    ASSERT_TRUE(host->runCycles(device(), 3));
    const auto cycles = fake.cycles();
    ASSERT_EQ(cycles.size(), 3u);
    for (const auto& cycle : cycles) {
        EXPECT_EQ(cycle.reads, 1);
        EXPECT_EQ(cycle.readBegins, 2);
        EXPECT_EQ(cycle.mixes, (std::map<uint32_t, int>{{a, 1}, {b, 1}}));
        EXPECT_FLOAT_EQ(cycle.firstSample.at(a), 0.5f);
        // A client's procedures are mixed before the client's one 'mixo'.
        EXPECT_FLOAT_EQ(cycle.firstSample.at(b), 0.3f);
    }
    // The one read reaches every procedure.
    for (Proc* p : {&a1, &b1, &b2}) {
        EXPECT_EQ(p->input.load(), FakePlugIn::kInputLevel);
        EXPECT_EQ(p->cycles.load(), 3);
    }
    EXPECT_GE(fake.zeroStampCalls.load(), 3);

    // The device's clock: cycles of 256 frames from the zero time stamp.
    au::TimeStamp now;
    ASSERT_EQ(system.getCurrentTime(device(), now), 0);
    EXPECT_NEAR(now.sampleTime, 2 * 256.0, 0.01);

    for (IOProcID id : ids) {
        ASSERT_EQ(system.stop(device(), id), 0);
    }
    EXPECT_EQ(fake.starts.load(), 0);
    EXPECT_EQ(system.getCurrentTime(device(), now), kAudioHardwareNotRunningError);
    EXPECT_FALSE(host->runCycles(device(), 1));
}

TEST_F(PlugInHostTest, StorageKeepsTheDriversValuesAcrossHosts) {
    make();
    EXPECT_EQ(fake.storedStarts, -1);
    host->uninstall();
    host.reset();
    FakePlugIn again;
    PlugInHost::Options options;
    options.clockMode = PlugInHost::ClockMode::Manual;
    options.storagePath = folder + "/storage.plist";
    auto second = PlugInHost::make(again.plugIn(), options);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(again.storedStarts, 1);
    // A driver is initialized once in a process.
    EXPECT_FALSE(PlugInHost::make(again.plugIn(), options).ok());
    struct stat st {};
    ASSERT_EQ(::stat(options.storagePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PlugInHostTest, RealTimeDeviceRunsItsCyclesOnAThreadOfItsOwn) {
    make(PlugInHost::ClockMode::RealTime);
    const uint32_t client = host->addClient(device(), 100, "org.example.a");
    Proc proc;
    IOProcID id = 0;
    ASSERT_EQ(host->createClientIOProcID(client, &Proc::run, &proc, id), 0);
    ASSERT_EQ(system.start(device(), id), 0);
    {
        std::unique_lock lock(proc.mutex);
        ASSERT_TRUE(proc.ran.wait_for(lock, std::chrono::seconds(5), [&] { return proc.cycles.load() >= 5; }));
    }
    au::TimeStamp now;
    EXPECT_EQ(system.getCurrentTime(device(), now), 0);
    ASSERT_EQ(system.stop(device(), id), 0);
    const int ran = proc.cycles.load();
    EXPECT_EQ(system.getCurrentTime(device(), now), kAudioHardwareNotRunningError);
    // Stopped means stopped: no cycle runs after stop returns.
    EXPECT_EQ(proc.cycles.load(), ran);
    EXPECT_EQ(system.destroyIOProcID(device(), id), 0);
    EXPECT_EQ(system.destroyIOProcID(device(), id), kAudioHardwareIllegalOperationError);
    host->removeClient(client);
}

TEST_F(PlugInHostTest, PacedDeviceRunsTheCyclesItsFramesComplete) {
    make(PlugInHost::ClockMode::Paced);
    const uint32_t client = host->addClient(device(), 100, "org.example.a");
    Proc proc;
    proc.write = 0.5f;
    IOProcID id = 0;
    ASSERT_EQ(host->createClientIOProcID(client, &Proc::run, &proc, id), 0);
    EXPECT_EQ(host->pace(device(), 1000), 0u) << "nothing runs before the device starts";
    ASSERT_EQ(system.start(device(), id), 0);
    EXPECT_EQ(proc.cycles.load(), 0) << "no thread of its own";

    // Frames arrive in pieces that do not match the cycle; what is left over counts toward the next one.
    struct Step {
        uint32_t frames;
        uint32_t cycles;
    };
    for (const Step& step : {Step{100, 0}, Step{200, 1}, Step{1000, 4}, Step{236, 1}}) {
        EXPECT_EQ(host->pace(device(), step.frames), step.cycles) << step.frames;
    }
    EXPECT_EQ(proc.cycles.load(), 6);
    EXPECT_EQ(fake.cycles().size(), 6u);
    EXPECT_FLOAT_EQ(fake.cycles().back().firstSample.at(client), 0.5f);

    // Time follows the paced frames on CLOCK_MONOTONIC: 1536 frames have arrived.
    au::TimeStamp now;
    ASSERT_EQ(system.getCurrentTime(device(), now), 0);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t monotonic = uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
    EXPECT_LE(now.hostTime, monotonic);
    EXPECT_GE(now.sampleTime, 1536.0 - 1.0);
    EXPECT_DOUBLE_EQ(now.rateScalar, 1.0) << "a rate needs a second of frames";

    // Its source of frames gone, the device has no time; frames again, and time goes on from where it stood.
    host->pacerLost(device());
    EXPECT_EQ(system.getCurrentTime(device(), now), kAudioHardwareNotRunningError);
    EXPECT_EQ(host->pace(device(), 256), 1u);
    ASSERT_EQ(system.getCurrentTime(device(), now), 0);
    EXPECT_GE(now.sampleTime, 1792.0 - 1.0);
    EXPECT_LT(now.sampleTime, 1792.0 + 48000.0) << "a second at most on a loaded machine";

    ASSERT_EQ(system.stop(device(), id), 0);
    EXPECT_EQ(host->pace(device(), 1000), 0u);
    EXPECT_EQ(system.getCurrentTime(device(), now), kAudioHardwareNotRunningError);
    host->removeClient(client);
}

// A paced device follows its source of frames' clock: the bridge names that clock's domain, so that whoever pairs
// the device with an output of the same clock knows there is no drift between them. 0 gives the driver's answer back.
TEST_F(PlugInHostTest, APacedDeviceAnswersTheClockDomainItsSourceOfFramesRunsOn) {
    make(PlugInHost::ClockMode::Paced);
    const PropertyAddress domain{kAudioDevicePropertyClockDomain};
    auto queue = fnd::DispatchQueue::serial("test.clock.domain");
    std::atomic<int> heard{0};
    PropertyListenerBlock block([&](const std::vector<PropertyAddress>&) { heard.fetch_add(1); });
    ASSERT_EQ(system.addPropertyListener(device(), domain, queue, block), 0);
    uint32_t value = 0;
    ASSERT_EQ(system.getProperty(device(), domain, value), kAudioHardwareUnknownPropertyError)
        << "the fake driver has no clock domain of its own";

    ASSERT_EQ(host->setPacedClockDomain(device(), 7), kAudioHardwareNoError);
    EXPECT_TRUE(system.hasProperty(device(), domain));
    ASSERT_EQ(system.getProperty(device(), domain, value), 0);
    EXPECT_EQ(value, 7u);
    bool settable = true;
    ASSERT_EQ(system.isPropertySettable(device(), domain, settable), 0);
    EXPECT_FALSE(settable);
    EXPECT_EQ(system.setProperty(device(), domain, uint32_t{9}), kAudioHardwareIllegalOperationError);
    // The same domain again is no change.
    ASSERT_EQ(host->setPacedClockDomain(device(), 7), kAudioHardwareNoError);

    ASSERT_EQ(host->setPacedClockDomain(device(), 0), kAudioHardwareNoError);
    EXPECT_EQ(system.getProperty(device(), domain, value), kAudioHardwareUnknownPropertyError);
    host->flush();
    queue->sync([] {});
    EXPECT_EQ(heard.load(), 2) << "set and given back, each reported once";
    system.removePropertyListener(device(), domain, queue, block);

    EXPECT_EQ(host->setPacedClockDomain(kAudioObjectUnknown, 7), kAudioHardwareBadObjectError);
}

TEST_F(PlugInHostTest, OnlyAPacedDeviceTakesAClockDomain) {
    make(PlugInHost::ClockMode::Manual);
    EXPECT_EQ(host->setPacedClockDomain(device(), 7), kAudioHardwareIllegalOperationError);
    uint32_t value = 0;
    EXPECT_EQ(system.getProperty(device(), {kAudioDevicePropertyClockDomain}, value),
              kAudioHardwareUnknownPropertyError);
}

// The driver's loopback mixes each cycle's frames at its output time and reads the input at its input time, so the
// stamps decide how many cycles a frame waits and whether the reads see it once. A free-running device plays a cycle
// ahead; a paced one has its frames already, so its read takes what the same cycle mixed.
struct LoopbackCase {
    PlugInHost::ClockMode mode;
    uint32_t cyclesLater;
};

class PlugInHostLoopbackTest : public PlugInHostTest, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(PlugInHostLoopbackTest, ReadsEachMixedFrameOnceAfterTheDeviceLatency) {
    constexpr uint32_t kFrames = 256;
    make(GetParam().mode);
    const uint32_t client = host->addClient(device(), 100, "org.example.a");
    Proc proc;
    IOProcID id = 0;
    ASSERT_EQ(host->createClientIOProcID(client, &Proc::run, &proc, id), 0);
    ASSERT_EQ(system.start(device(), id), 0);
    if (GetParam().mode == PlugInHost::ClockMode::Paced) {
        // Frames in pieces that do not match the cycle, as a sound server's fragments arrive.
        for (int i = 0; i < 6; ++i) {
            host->pace(device(), 240);
        }
    } else {
        ASSERT_TRUE(host->runCycles(device(), 5));
    }
    const auto cycles = fake.cycles();
    ASSERT_EQ(cycles.size(), 5u);
    const uint32_t later = GetParam().cyclesLater;
    for (size_t k = 0; k + 1 < cycles.size(); ++k) {
        // The reads follow one another without a gap or an overlap: every frame is read once, in order.
        EXPECT_DOUBLE_EQ(cycles[k + 1].inputSample - cycles[k].inputSample, kFrames) << k;
        EXPECT_DOUBLE_EQ(cycles[k + 1].outputSample - cycles[k].outputSample, kFrames) << k;
        if (k + later < cycles.size()) {
            EXPECT_DOUBLE_EQ(cycles[k + later].inputSample, cycles[k].outputSample) << k;
        }
    }
    ASSERT_EQ(system.stop(device(), id), 0);
    host->removeClient(client);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlugInHostLoopbackTest,
                         ::testing::Values(LoopbackCase{PlugInHost::ClockMode::Manual, 2},
                                           LoopbackCase{PlugInHost::ClockMode::Paced, 0}),
                         [](const auto& info) {
                             return info.param.mode == PlugInHost::ClockMode::Paced ? "Paced" : "Manual";
                         });

// The stamps one procedure was handed, cycle by cycle, and when it ran among the others.
struct StampingProc {
    explicit StampingProc(std::atomic<int>& turn) : order(&turn) {}
    std::atomic<int>* order;
    std::vector<double> inputs;
    std::vector<double> outputs;
    std::vector<int> turns;

    static OSStatus run(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp* in, au::BufferList*,
                        const au::TimeStamp* out, void* data) {
        auto& self = *static_cast<StampingProc*>(data);
        self.inputs.push_back(in->sampleTime);
        self.outputs.push_back(out->sampleTime);
        self.turns.push_back(self.order->fetch_add(1));
        return 0;
    }
};

// In a paced cycle the applications mix first and the host's own client then captures what they mixed in that same
// cycle; what the host's client plays into the device is due a cycle on, where the next cycle's read finds it.
TEST_F(PlugInHostTest, PacedCycleHandsTheHostsClientWhatTheApplicationsJustMixed) {
    constexpr double kFrames = 256;
    make(PlugInHost::ClockMode::Paced);
    std::atomic<int> order{0};
    StampingProc application(order);
    StampingProc own(order);
    const uint32_t client = host->addClient(device(), 100, "org.example.a");
    IOProcID applicationProc = 0;
    IOProcID ownProc = 0;
    // The host's own procedure first, so that the order below is the cycle's and not the table's.
    ASSERT_EQ(system.createIOProcID(device(), &StampingProc::run, &own, ownProc), 0);
    ASSERT_EQ(host->createClientIOProcID(client, &StampingProc::run, &application, applicationProc), 0);
    ASSERT_EQ(system.start(device(), ownProc), 0);
    ASSERT_EQ(system.start(device(), applicationProc), 0);
    EXPECT_EQ(host->pace(device(), 3 * 256), 3u);
    ASSERT_EQ(system.stop(device(), applicationProc), 0);
    ASSERT_EQ(system.stop(device(), ownProc), 0);

    ASSERT_EQ(application.inputs.size(), 3u);
    ASSERT_EQ(own.inputs.size(), 3u);
    const auto cycles = fake.cycles();
    ASSERT_EQ(cycles.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_LT(application.turns[k], own.turns[k]) << "the applications mix before the capture, cycle " << k;
        EXPECT_DOUBLE_EQ(own.inputs[k], application.outputs[k]) << "captured in the cycle it was mixed, " << k;
        EXPECT_DOUBLE_EQ(own.outputs[k], application.outputs[k] + kFrames) << k;
        EXPECT_DOUBLE_EQ(application.inputs[k], application.outputs[k] - kFrames) << k;
        EXPECT_EQ(cycles[k].reads, 1) << k;
        EXPECT_EQ(cycles[k].mixes.at(client), 1) << k;
    }
    host->removeClient(client);
}

} // namespace
} // namespace hal
