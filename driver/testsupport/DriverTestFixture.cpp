/*
 * Runs a driver bundle inside the test process and drives it as applications and listeners would.
 * SetUp() prepares a private folder, environment and ring name, then load() copies the bundle and
 * joins its host to the shared system object. Tests then reach the device through that system
 * object, play into it with SimulatedApp and collect change reports with ListenerRecorder, whose
 * records are shared between its queue and the test thread under a mutex. Apps and recorders
 * should be gone before the host is replaced or torn down.
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace drivertest {

namespace {

// Together with the process id, this keeps folder and ring names apart between fixtures of one
// process and between test processes running at once.
std::atomic<int> gFixtureCount{0};

} // namespace

// Two samples of the same sign are pulled back by their product, so inputs within -1 to 1 stay in
// that range: 0.5 and 0.5 give 0.75, -0.5 and -0.5 give -0.75. With opposite signs, or a zero, the
// plain sum cannot leave the range.
float mixed(float a, float b) {
    if (a < 0 && b < 0) {
        return a + b + a * b;
    }
    if (a > 0 && b > 0) {
        return a + b - a * b;
    }
    return a + b;
}

// ---- ListenerRecorder.

ListenerRecorder::ListenerRecorder(ObjectID object, std::vector<PropertySelector> selectors)
    : object_(object), queue_(fnd::DispatchQueue::serial("drivertest.listener")) {
    block_ = hal::PropertyListenerBlock([this](const std::vector<hal::PropertyAddress>& addresses) {
        {
            std::lock_guard lock(mutex_);
            seen_.insert(seen_.end(), addresses.begin(), addresses.end());
        }
        // Notified after the lock is released, so a woken waitFor() can take the mutex at once.
        changed_.notify_all();
    });
    for (PropertySelector selector : selectors) {
        // The address is kept because the destructor must remove the listener with the same
        // address, queue and block.
        registered_.push_back(
            {selector, hal::kAudioObjectPropertyScopeWildcard, hal::kAudioObjectPropertyElementWildcard});
        EXPECT_EQ(hal::System::shared().addPropertyListener(object_, registered_.back(), queue_, block_), 0);
    }
}

ListenerRecorder::~ListenerRecorder() {
    for (const auto& address : registered_) {
        hal::System::shared().removePropertyListener(object_, address, queue_, block_);
    }
    // The queue is serial, so this empty job returns after the blocks queued ahead of it. They
    // capture this and must finish before the members are destroyed.
    queue_->sync([] {});
}

size_t ListenerRecorder::count(PropertySelector selector) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(seen_.begin(), seen_.end(), [&](const auto& a) { return a.selector == selector; }));
}

std::vector<hal::PropertyAddress> ListenerRecorder::addresses() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool ListenerRecorder::waitFor(PropertySelector selector, size_t atLeast, double seconds) {
    std::unique_lock lock(mutex_);
    // Reports already recorded since the last clear() count too, so this can return at once; false
    // means the time ran out.
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return static_cast<size_t>(std::count_if(seen_.begin(), seen_.end(),
                                                 [&](const auto& a) { return a.selector == selector; })) >= atLeast;
    });
}

void ListenerRecorder::settle(hal::PlugInHost& host) {
    // The order matters: the host first hands its reports on, then the empty job waits for the
    // queue to run them.
    host.flush();
    queue_->sync([] {});
}

void ListenerRecorder::clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

// ---- SimulatedApp.

SimulatedApp::SimulatedApp(hal::PlugInHost& host, ObjectID device, int32_t processID, std::string applicationID,
                           hal::Signal signal)
    : host_(host), device_(device), signal_(std::move(signal)) {
    client_ = host_.addClient(device_, processID, applicationID);
    EXPECT_NE(client_, 0u);
    // The procedure gets this as its client data, so the object must stay at one address; copying
    // is deleted for that reason.
    EXPECT_EQ(host_.createClientIOProcID(client_, &SimulatedApp::render, this, proc_), 0);
    hal::System::shared().getProperty(device_, {hal::kAudioDevicePropertyNominalSampleRate}, sampleRate_);
}

SimulatedApp::~SimulatedApp() {
    // The procedure is stopped while its client still exists.
    stop();
    host_.removeClient(client_);
}

hal::OSStatus SimulatedApp::start() {
    // Read again because the device's rate may have changed since construction; render() uses this
    // stored value for its whole run.
    hal::System::shared().getProperty(device_, {hal::kAudioDevicePropertyNominalSampleRate}, sampleRate_);
    // Set whatever status the start returns, so a later stop() still makes its call.
    started_ = true;
    return hal::System::shared().start(device_, proc_);
}

hal::OSStatus SimulatedApp::stop() {
    if (!started_) {
        return 0;
    }
    started_ = false;
    return hal::System::shared().stop(device_, proc_);
}

float SimulatedApp::valueAt(int64_t sampleTime, uint32_t channel, double sampleRate) const {
    // Channel 0 plays at full level and channel 5 at half, which lets a test tell swapped channels
    // apart.
    return signal_.valueAt(sampleTime, sampleRate) * (1.0f - static_cast<float>(channel) / 10.0f);
}

hal::OSStatus SimulatedApp::render(ObjectID, const au::TimeStamp*, const au::BufferList*, const au::TimeStamp*,
                                   au::BufferList* output, const au::TimeStamp* outputTime, void* clientData) {
    auto& self = *static_cast<SimulatedApp*>(clientData);
    if (output->count() == 0) {
        return 0;
    }
    const au::AudioBuffer& buffer = (*output)[0];
    const uint32_t channels = buffer.numberChannels;
    // Samples are interleaved floats: 12288 bytes with 6 channels are 12288 / (6 * 4) = 512
    // frames.
    const uint32_t frames = buffer.dataByteSize / (channels * sizeof(float));
    const auto start = static_cast<int64_t>(outputTime->sampleTime);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            buffer.floats()[i * channels + c] = self.valueAt(start + i, c, self.sampleRate_);
        }
    }
    return 0;
}

// ---- DriverTest.

void DriverTest::SetUp() {
    const int n = gFixtureCount.fetch_add(1);
    folder_ = (std::filesystem::temp_directory_path() /
               ("orvo-driver-test-" + std::to_string(::getpid()) + "-" + std::to_string(n)))
                  .string();
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ + "/home");
    for (const char* key : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        ::setenv(key, (folder_ + "/home").c_str(), 1);
    }
    // The name is exported before load(), so it is in place when the driver's code first runs.
    shmName_ = "/orvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    ::setenv("ORVO3D_SHM_NAME", shmName_.c_str(), 1);
    load();
}

void DriverTest::TearDown() {
    // The host is null when load() failed an assertion, as that ends load() but not the fixture's
    // teardown.
    if (host_) {
        host_->uninstall();
        host_.reset();
    }
    hal::SharedMemory::unlink(shmName_);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(folder_, ignored);
}

void DriverTest::load(int64_t channelCount) {
    // The counter gives each load a path of its own, so a reload does not write over the bundle
    // copied before it.
    const std::string copy = folder_ + "/bundle-" + std::to_string(loads_++) + "/OrvoAudio.driver";
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    std::filesystem::copy(ORVO_DRIVER_BUNDLE_PATH, copy, std::filesystem::copy_options::recursive);
    // With 0 the copy keeps whatever channel file the source bundle has.
    if (channelCount != 0) {
        auto text =
            fnd::PropertyList::encode(fnd::Value{{"channelCount", channelCount}}, fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(text && fnd::FileSystem::writeAtomically(copy + "/Resources/Channels.plist", *text));
    }
    hal::PlugInHost::Options options;
    options.clockMode = hal::PlugInHost::ClockMode::Manual;
    // The storage file lies outside the numbered bundle folders, so settings stored there outlast
    // a reload().
    options.storagePath = folder_ + "/storage.plist";
    options.bufferFrameSize = kFrames;
    options.applicationID = "orvo.driver.tests";
    auto host = hal::PlugInHost::load(copy, options);
    ASSERT_TRUE(host.ok()) << host.error().localizedDescription();
    host_ = host.value();
    host_->install(hal::System::shared());
}

void DriverTest::reload(int64_t channelCount) {
    // The old host leaves the system object before the new one joins it.
    host_->uninstall();
    host_.reset();
    load(channelCount);
}

fnd::Value DriverTest::own(PropertySelector selector) {
    fnd::Value value;
    // A failed read is recorded without ending the test, and the caller still gets a value.
    EXPECT_EQ(system().getPropertyValue(device(), {selector}, value), 0) << au::fourccToString(selector);
    return value;
}

hal::OSStatus DriverTest::setOwn(PropertySelector selector, const fnd::Value& value) {
    // The status is returned unchecked, so a test can also expect a refusal.
    return system().setPropertyValue(device(), {selector}, value);
}

std::vector<ObjectID> DriverTest::getIDs(ObjectID plugInObject, PropertySelector selector, hal::PropertyScope scope) {
    std::vector<ObjectID> ids;
    EXPECT_EQ(system().getPropertyList(id(plugInObject), {selector, scope, 0}, ids), 0) << au::fourccToString(selector);
    return ids;
}

std::unique_ptr<SimulatedApp> DriverTest::makeApp(int32_t processID, std::string applicationID, hal::Signal signal) {
    // The app keeps a plain reference to the current host and uses it in its destructor, so
    // destroy it before calling reload().
    return std::make_unique<SimulatedApp>(*host_, device(), processID, std::move(applicationID), std::move(signal));
}

} // namespace drivertest
