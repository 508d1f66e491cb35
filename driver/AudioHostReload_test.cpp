// The audio host as the program keeps it when the driver is not installed yet, loading the real bundle once the
// install has put it in place.
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/desktop/AudioSession.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/SharedMemory.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace {

using hal::test::DesktopTestServer;
using hal::test::eventually;

constexpr const char* kSinkName = "orvo3d.OrvoAudio";
constexpr const char* kDeviceUID = "LTAudioDevice_UID";

// Counts each time the virtual device newly appears in the system's device list, as the product's device-added
// handlers see it.
class DeviceAdditions {
public:
    explicit DeviceAdditions(hal::System& system) : system_(system) {
        block_ = hal::PropertyListenerBlock([this](const std::vector<hal::PropertyAddress>&) {
            // A device is added when a new one answers to the UID; a list read while it is briefly missing (the
            // server's sinks are listed again as the bridge reloads) adds nothing.
            const hal::ObjectID device = hal::AudioSession::deviceWithUID(system_, kDeviceUID);
            if (device != hal::kAudioObjectUnknown && seen_.insert(device).second) {
                count_.fetch_add(1);
            }
        });
        system_.addPropertyListener(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyDevices}, queue_,
                                    block_);
    }
    ~DeviceAdditions() {
        system_.removePropertyListener(hal::kAudioObjectSystemObject, {hal::kAudioHardwarePropertyDevices}, queue_,
                                       block_);
        queue_->sync([] {});
    }
    int count() {
        queue_->sync([] {});
        return count_.load();
    }

private:
    hal::System& system_;
    std::shared_ptr<fnd::DispatchQueue> queue_ = fnd::DispatchQueue::serial("driver.tests.additions");
    hal::PropertyListenerBlock block_;
    std::set<hal::ObjectID> seen_;
    std::atomic<int> count_{0};
};

class AudioHostReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = server_.homeDirectory() + "/driver";
        std::filesystem::create_directories(folder_);
        shmName_ = "/orvo-reload-test-" + std::to_string(::getpid());
        ::setenv("ORVO3D_SHM_NAME", shmName_.c_str(), 1);
    }
    void TearDown() override { hal::SharedMemory::unlink(shmName_); }

    hal::AudioSession::Options options() const {
        hal::AudioSession::Options o;
        o.runtimeFolder = server_.runtimeDirectory() + "/program";
        o.startup.driverBundlePath = folder_ + "/OrvoAudio.driver";
        o.startup.startWithoutDriver = true;
        o.startup.sinkName = kSinkName;
        o.startup.description = "OrvoAudio";
        o.startup.deviceUID = kDeviceUID;
        o.startup.backend.runtimeDirectory = server_.runtimeDirectory();
        o.startup.backend.serverVariable = std::string();
        o.startup.backend.ownerTag = "org.example.reload";
        o.startup.storagePath = server_.homeDirectory() + "/storage.plist";
        return o;
    }

    // As the helper installs: a complete copy beside the place, with the component's channel count when given, then
    // renamed into it.
    void install(const std::string& tag, int64_t channelCount = 0) const {
        const std::string staging = folder_ + "/.staging-" + tag;
        std::filesystem::copy(ORVO_DRIVER_BUNDLE_PATH, staging, std::filesystem::copy_options::recursive);
        if (channelCount != 0) {
            auto text =
                fnd::PropertyList::encode(fnd::Value{{"channelCount", channelCount}}, fnd::PropertyList::Format::Xml);
            ASSERT_TRUE(text && fnd::FileSystem::writeAtomically(staging + "/Resources/Channels.plist", *text));
        }
        std::filesystem::remove_all(folder_ + "/OrvoAudio.driver");
        std::filesystem::rename(staging, folder_ + "/OrvoAudio.driver");
    }

    bool sinkListed() { return server_.pactl({"list", "short", "sinks"}).find(kSinkName) != std::string::npos; }

    DesktopTestServer server_;
    std::string folder_;
    std::string shmName_;
};

TEST_F(AudioHostReloadTest, AHostStartedWithoutTheDriverLoadsItOnceInstalledAndAReplacedOneAgain) {
    ORVO_REQUIRE_DESKTOP_SERVER(server_);
    hal::System system;
    DeviceAdditions additions(system);
    auto started = hal::AudioSession::startHost(system, options());
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    hal::AudioSession& session = *started.value();
    EXPECT_TRUE(session.isHost());
    EXPECT_EQ(session.host(), nullptr);
    EXPECT_FALSE(session.driverError().empty());
    ASSERT_TRUE(session.backend().waitUntilReady(30));
    EXPECT_FALSE(sinkListed());

    // Reloading while nothing is installed changes nothing and says why.
    EXPECT_FALSE(session.reloadDriver().ok());
    EXPECT_EQ(session.host(), nullptr);

    install("first");
    const fnd::Status reloaded = session.reloadDriver();
    ASSERT_TRUE(reloaded.ok()) << reloaded.error().localizedDescription();
    ASSERT_NE(session.host(), nullptr);
    EXPECT_TRUE(session.driverError().empty());
    EXPECT_TRUE(eventually([&] { return sinkListed(); }));
    EXPECT_NE(hal::AudioSession::deviceWithUID(system, kDeviceUID), hal::kAudioObjectUnknown);
    EXPECT_EQ(additions.count(), 1);

    // The same installed file stays loaded as it is: a driver is initialised once in a process.
    hal::PlugInHost* first = session.host();
    const hal::PlugInDriverRef firstDriver = first->driver();
    ASSERT_TRUE(session.reloadDriver().ok());
    EXPECT_EQ(session.host(), first);
    EXPECT_EQ(additions.count(), 1);

    // An upgrade replaces the bundle: the new one is loaded in its place and its device is added once more.
    install("second");
    ASSERT_TRUE(session.reloadDriver().ok());
    ASSERT_NE(session.host(), nullptr);
    EXPECT_NE(session.host()->driver(), firstDriver) << "the new library, not the one loaded before";
    EXPECT_TRUE(eventually([&] { return session.backend().isBridgeLoaded() && sinkListed(); }));
    EXPECT_EQ(additions.count(), 2);
}

// Switching components installs the bundle with the other channel count and loads it: the device the program sees
// then has that many channels, and switching back restores six.
TEST_F(AudioHostReloadTest, TheInstalledComponentsChannelCountIsTheDevicesAfterTheReload) {
    ORVO_REQUIRE_DESKTOP_SERVER(server_);
    install("multichannel", 6);
    hal::System system;
    auto started = hal::AudioSession::startHost(system, options());
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription();
    hal::AudioSession& session = *started.value();
    const auto channels = [&] {
        const hal::ObjectID device = hal::AudioSession::deviceWithUID(system, kDeviceUID);
        au::StreamDescription format;
        std::vector<hal::ObjectID> streams;
        if (device == hal::kAudioObjectUnknown ||
            system.getPropertyList(device, {hal::kAudioDevicePropertyStreams, hal::kAudioObjectPropertyScopeOutput},
                                   streams) != 0 ||
            streams.empty() ||
            system.getProperty(streams.front(), {hal::kAudioStreamPropertyVirtualFormat}, format) != 0) {
            return 0u;
        }
        return format.channelsPerFrame;
    };
    EXPECT_EQ(channels(), 6u);
    for (const auto& [tag, count] : {std::pair{"stereo", 2}, std::pair{"back", 6}}) {
        SCOPED_TRACE(tag);
        install(tag, count);
        ASSERT_TRUE(session.reloadDriver().ok());
        EXPECT_TRUE(eventually([&] { return session.backend().isBridgeLoaded() && sinkListed(); }));
        EXPECT_EQ(channels(), static_cast<uint32_t>(count));
    }
}

TEST_F(AudioHostReloadTest, APeerNeverLoadsTheDriver) {
    ORVO_REQUIRE_DESKTOP_SERVER(server_);
    install("only");
    hal::System system;
    auto peer = hal::AudioSession::startPeer(system, options());
    EXPECT_FALSE(peer->reloadDriver().ok());
    EXPECT_EQ(peer->host(), nullptr);
    EXPECT_TRUE(peer->driverError().empty());
}

} // namespace
