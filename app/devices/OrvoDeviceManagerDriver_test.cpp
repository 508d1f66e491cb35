/*
 * Checks the driver side of the device manager against a driver bundle written to a temporary home
 * and a simulated virtual device. A test sets the stage with property lists, user defaults, a
 * capture permission or custom device properties, then reads the manager's answers or the writes
 * that reached the device. Relaunches are counted through a handler instead of carried out.
 * Methods that act on the virtual device need its id first, so tests call orvoDevice() or
 * setOrvoDeviceId() before them.
 */
#include "app/devices/OrvoDeviceManager.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hal;
using devicestest::SimulatedDevices;
using Permission = sys::CapturePermission::Status;

// Writes to the standard defaults, while the manager reads its settings through OVDefaults; the
// tests count on a value stored here showing up there.
void store(const char* key, fnd::Value value) {
    fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
}
// Removing a key differs from storing false: the manager then falls back on its own default, which
// is true for kIsMultiChannelDriver.
void forget(const char* key) {
    fnd::UserDefaults::standardUserDefaults()->removeObject(key);
}

// Creates the parent folder first, because the channel file sits in a Resources folder that
// installDriver does not make. A failed ASSERT leaves only this helper; the calling test is marked
// as failed but runs on.
void writePlist(const std::string& path, const fnd::Value& value) {
    ASSERT_TRUE(fnd::FileSystem::createDirectories(fnd::Paths::deletingLastComponent(path)));
    auto bytes = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, *bytes));
}

// The home is declared first, so it exists before the simulated devices and the manager and
// outlives them both; bundle() builds its path from it. TearDown lets the manager go while the
// devices are still there.
class OrvoDeviceManagerDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = OrvoDeviceManager::create();
        manager->setDriverBundlePath(bundle());
        // Without a handler the manager would ask the application state to relaunch the program,
        // here the test process.
        manager->setRelaunchHandler([this] { ++relaunches; });
    }
    void TearDown() override {
        // The permission object is shared by the whole process, so a status or prompt left behind
        // would reach the next test.
        sys::CapturePermission::shared().setStatus(Permission::NotDetermined);
        sys::CapturePermission::shared().setPrompt(nullptr);
        manager.reset();
    }

    std::string bundle() const { return home.path() + "/drivers/OrvoAudio.driver"; }
    // A fixture bundle as the driver's build lays it out; a version or channel count of none leaves its file out.
    void installDriver(std::optional<std::string> version, std::optional<int64_t> channels) {
        // Starts from an empty folder so that no file of an earlier case survives. In the table
        // below, "no channel file" follows a case with 8 channels and would otherwise read that
        // count.
        fnd::FileSystem::remove(bundle());
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle()));
        if (version) {
            writePlist(bundle() + "/Info.plist", fnd::Value{{"CFBundleShortVersionString", fnd::Value(*version)}});
        }
        if (channels) {
            writePlist(bundle() + "/Resources/Channels.plist", fnd::Value{{"channelCount", fnd::Value(*channels)}});
        }
    }
    // Publishes a device under the uid in kVirtualDeviceUID and returns its id. The manager does
    // not learn that id from this call; it has to look the device up or be given the id.
    ObjectID publishVirtualDevice(std::vector<CustomProperty> properties = {}) {
        auto d = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
        d.uid = OrvoDeviceManager::kVirtualDeviceUID;
        d.customProperties = std::move(properties);
        return devices.sim->addDevice(d);
    }

    settings::test::TemporaryHome home;
    SimulatedDevices devices;
    std::shared_ptr<OrvoDeviceManager> manager;
    int relaunches = 0;
};

TEST_F(OrvoDeviceManagerDriverTest, VersionComparisonFollowsPartsOfTheVersion) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // A result of -1 means the first version is newer and 1 that it is older. Parts compare as
    // numbers, so 1.10 is newer than 1.9, while a missing part or a trailing letter makes a
    // version older: "1.2" and "1.2.0b" both come before "1.2.0".
    const std::vector<Case> cases = {
        {"1.2.1", "1.2.0", -1}, {"1.1.9", "1.2.0", 1}, {"1.2", "1.2.0", 1}, {"1.2.0b", "1.2.0", 1},
        {"1.2.0", "1.2.0", 0},  {"2", "1.9", -1},      {"", "", 0},         {"1.10", "1.9", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvoDeviceManager::compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
    }
}

TEST_F(OrvoDeviceManagerDriverTest, DriverChecksReadTheInstalledBundle) {
    struct Case {
        const char* what;
        std::optional<std::string> version;
        std::optional<int64_t> channels;
        std::optional<bool> multiChannel;
        std::optional<bool> optedForStereo;
        bool matches;
        bool preferred;
    };
    // The two settings are varied separately because each check reads only its own. In "stereo,
    // opted for stereo" the driver has 2 channels while multi-channel is also set to true, so it
    // does not match yet is preferred. A setting of none stays unset and exercises the default.
    const std::vector<Case> cases = {
        {"stereo, stereo wanted", "1.2.0", 2, false, std::nullopt, true, false},
        {"stereo, default wants multi-channel", "1.2.0", 2, std::nullopt, std::nullopt, false, false},
        {"stereo, opted for stereo", "1.2.0", 2, true, true, false, true},
        {"too old", "1.1.9", 8, true, false, false, false},
        {"no channel file", "1.3", std::nullopt, std::nullopt, std::nullopt, true, true},
        {"multi-channel, opted for stereo", "1.2.0", 8, true, true, true, false},
        {"multi-channel", "2.0", 8, std::nullopt, std::nullopt, true, true},
        {"four channels", "1.2.0", 4, true, false, false, false},
        {"no version", std::nullopt, 2, false, true, false, false},
    };
    for (const auto& c : cases) {
        installDriver(c.version, c.channels);
        // Both keys are cleared before each case, or a choice stored by the case before would hide
        // the default that an unset one is meant to test.
        forget(OrvoDeviceManager::kIsMultiChannelDriver);
        forget(OrvoDeviceManager::kHasOptedToDownloadStereoDriver);
        if (c.multiChannel) {
            store(OrvoDeviceManager::kIsMultiChannelDriver, fnd::Value(*c.multiChannel));
        }
        if (c.optedForStereo) {
            store(OrvoDeviceManager::kHasOptedToDownloadStereoDriver, fnd::Value(*c.optedForStereo));
        }
        EXPECT_TRUE(manager->hasOrvoDevice()) << c.what;
        EXPECT_EQ(manager->doesDeviceVersionMatches(), c.matches) << c.what;
        EXPECT_EQ(manager->doesDeviceVersionMatchesPreferredCompatibleVersion(), c.matches) << c.what;
        EXPECT_EQ(manager->isInstalledDriverPreferred(), c.preferred) << c.what;
        EXPECT_EQ(manager->installedDriverVersion(), c.version) << c.what;
        EXPECT_EQ(manager->driverChannelCount(), c.channels.value_or(2)) << c.what;
    }

    fnd::FileSystem::remove(bundle());
    EXPECT_FALSE(manager->hasOrvoDevice());
    EXPECT_FALSE(manager->doesDeviceVersionMatches());
    // With the bundle gone, reading the version gives none, and storing that none must leave
    // existingDriverVersion() empty.
    manager->setInstalledDriverVersion();
    EXPECT_FALSE(manager->existingDriverVersion());
}

TEST_F(OrvoDeviceManagerDriverTest, AccessStateSumsUpTapDriverDeviceAndPermission) {
    auto& permission = sys::CapturePermission::shared();
    store(OrvoDeviceManager::kShouldUseTapPlaythrough, fnd::Value(true));
    EXPECT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::enabled) << "the tap needs no driver";
    store(OrvoDeviceManager::kShouldUseTapPlaythrough, fnd::Value(false));
    // No bundle has been installed yet, so with the tap off the first driver check already fails.
    EXPECT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::driverUnavailable);

    installDriver("1.2.0", 8);
    permission.setStatus(Permission::Authorized);
    EXPECT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::driverUnavailable) << "device not published";
    // The two states part here: this one stops at the bundle and the permission, while
    // isSystemwideEnabled above also wants the device published.
    EXPECT_EQ(manager->orvoDevicesystemwideState(), OVDeviceAccessState::enabled);

    // From here on bundle and device are both in place, so the permission alone decides and both
    // methods must agree.
    publishVirtualDevice();
    const std::vector<std::pair<Permission, OVDeviceAccessState>> answers = {
        {Permission::NotDetermined, OVDeviceAccessState::microphoneNotDetermined},
        {Permission::Denied, OVDeviceAccessState::microphoneDenied},
        {Permission::Restricted, OVDeviceAccessState::microphoneDenied},
        {Permission::Authorized, OVDeviceAccessState::enabled},
    };
    for (const auto& [status, state] : answers) {
        permission.setStatus(status);
        EXPECT_EQ(manager->isSystemwideEnabled(), state);
        EXPECT_EQ(manager->orvoDevicesystemwideState(), state);
    }
}

TEST_F(OrvoDeviceManagerDriverTest, MicrophoneRequestAnswersOnTheMainQueueThenPosts) {
    auto& permission = sys::CapturePermission::shared();
    // The prompt answers at once, yet the manager's handler is delivered through the main queue,
    // so the test has to run that queue below before the two entries appear.
    permission.setPrompt([](std::function<void(bool)> answer) { answer(true); });
    std::vector<std::string> order;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDeviceManager::kOrvoDeviceStateChangeNotification, nullptr, nullptr,
        [&](const auto&) { order.push_back("posted"); });
    manager->requestMicrophoneAccess([&](bool denied) { order.push_back(denied ? "denied" : "granted"); });
    ASSERT_TRUE(SimulatedDevices::runMainUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"granted", "posted"}));
}

TEST_F(OrvoDeviceManagerDriverTest, HidingKeepsTheDeviceTheDefaultOutputAndFailedShowsRelaunchTwice) {
    const ObjectID speakers = devices.builtIn();
    bool refuseShow = false;
    CustomProperty visible;
    visible.address = {au::fourcc("gaav"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    visible.value = fnd::Value("1");
    // Refuses only a show, and only once refuseShow is set. The flag is captured by reference, so
    // the test can turn the failure on after the device has been published.
    visible.onSet = [&](const fnd::Value& value) {
        return refuseShow && value.stringValue() == "1" ? kAudioHardwareIllegalOperationError : kAudioHardwareNoError;
    };
    const ObjectID orvo = publishVirtualDevice({visible});
    devices.setDefaultOutput(speakers);

    manager->setOrvoDeviceHidden(true);
    EXPECT_EQ(manager->orvoDeviceId(), 0u) << "nothing happens before the device is known";
    EXPECT_EQ(defaultOutputDevice(), speakers);

    // This lookup stores the id, and without it the second hide would return as early as the first
    // did.
    ASSERT_EQ(manager->orvoDevice(), orvo);
    manager->setOrvoDeviceHidden(true);
    std::string shown;
    System::shared().getPropertyString(orvo, visible.address, shown);
    EXPECT_EQ(shown, "0");
    EXPECT_EQ(defaultOutputDevice(), orvo);
    EXPECT_EQ(manager->orvoDeviceId(), 0u) << "looked up again on next use";
    // Needed beyond the check itself: the hide cleared the id, and the shows below would do
    // nothing without a fresh lookup.
    EXPECT_EQ(manager->orvoDevice(), orvo);

    // The write succeeds, so nothing relaunches and the count is set to 0, the starting point for
    // the failures that follow.
    manager->setOrvoDeviceHidden(false);
    EXPECT_EQ(relaunches, 0);
    refuseShow = true;
    const auto attempts = [] {
        return fnd::UserDefaults::standardUserDefaults()->object(OrvoDeviceManager::kHideDeviceAttempt).intValue();
    };
    // The count goes from 0 to 1 with a relaunch, then from 1 to 2 with another. The third failure
    // finds 2, which is above the limit of 1, so it writes 0 and relaunches nothing.
    manager->setOrvoDeviceHidden(false);
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(attempts(), 1);
    manager->setOrvoDeviceHidden(false);
    EXPECT_EQ(relaunches, 2);
    EXPECT_EQ(attempts(), 2);
    manager->setOrvoDeviceHidden(false);
    EXPECT_EQ(relaunches, 2) << "the third failure only resets the count";
    EXPECT_EQ(attempts(), 0);
}

TEST_F(OrvoDeviceManagerDriverTest, BalanceNoticesReachOnlyADriverWithTheirProperties) {
    std::vector<std::pair<std::string, std::string>> writes;
    auto recorded = [&](const char* selector, fnd::Value value) {
        CustomProperty p;
        p.address = {au::fourcc(selector), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        p.value = std::move(value);
        // The selector is captured by value because this callback outlives the call to the lambda
        // that makes it; the list of writes is shared by reference, so the notices land in one
        // list in the order sent.
        p.onSet = [&writes, selector](const fnd::Value& v) {
            writes.emplace_back(selector, v.stringValue());
            return kAudioHardwareNoError;
        };
        return p;
    };
    fnd::Value levels = fnd::Value::array();
    levels.push_back(fnd::Value(0.5));
    levels.push_back(fnd::Value(1.0));

    const ObjectID bare = publishVirtualDevice();
    // The balance methods use only the stored id and never look the device up, so it is set by
    // hand.
    manager->setOrvoDeviceId(bare);
    manager->notifyDriverOnBalanceSet();
    manager->notifyDriverOnBalanceIssueStatus();
    EXPECT_FALSE(manager->hasBalanceShiftFixProperty());
    EXPECT_TRUE(manager->driverChannelVolumes().empty());
    EXPECT_TRUE(writes.empty());

    // The bare device goes first because its replacement is published under the same uid.
    devices.sim->removeDevice(bare);
    const ObjectID full = publishVirtualDevice(
        {recorded("sdbl", fnd::Value("0")), recorded("blFx", fnd::Value("0")), recorded("svls", levels)});
    manager->setOrvoDeviceId(full);
    // Makes the "blFx" notice carry "1". The "sdbl" notice is "1" whatever the settings hold.
    store(OrvoDeviceManager::kIsBalanceIssueExist, fnd::Value(true));
    manager->notifyDriverOnBalanceSet();
    manager->notifyDriverOnBalanceIssueStatus();
    EXPECT_TRUE(manager->hasBalanceShiftFixProperty());
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, std::string>>{{"sdbl", "1"}, {"blFx", "1"}}));
    EXPECT_EQ(manager->driverChannelVolumes(), (std::vector<std::string>{"0.500000", "1.000000"}));

    // An id of 0 means no known device, so the volumes come back empty even though the full device
    // is still published.
    manager->setOrvoDeviceId(0);
    EXPECT_TRUE(manager->driverChannelVolumes().empty());
}

} // namespace
