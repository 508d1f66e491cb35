#pragma once

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/testsupport/SystemPlayerFakes.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace directortest {

// A system-wide player over simulated devices (built-in speakers and the virtual device with its own
// properties), a recording engine factory and recording links, under the manual clock.
class SystemPlayerTest : public ::testing::Test {
protected:
    // The order matters: the manager is given the virtual device's id, so that device must exist
    // first, and makePlayer hands over the manager, so the player comes last.
    void SetUp() override {
        speakers = devices.builtIn();
        virtualDevice = devices.sim->addDevice(virtualDeviceDescription());
        devices.setDefaultOutput(speakers);
        manager = OrvoDeviceManager::create();
        manager->setOrvoDeviceId(virtualDevice);
        // A driver bundle without Channels.plist unless a test writes one.
        manager->setDriverBundlePath(home.path() + "/driver");
        player = makePlayer();
    }
    void TearDown() override {
        // The player goes while the devices, manager and director it uses still exist, and
        // settling follows so that work its end leaves behind runs before the members are
        // destroyed.
        player.reset();
        SimulatedDevices::settle();
    }

    // May be called again for a further player; it shares the same director, links, engine list
    // and silence log, so their records then mix.
    std::shared_ptr<OVSystemPlayer> makePlayer() {
        OVSystemPlayer::Links links;
        // A raw pointer, as is the one inside the engine factory's function: both point into the
        // fixture, which must outlive the player.
        links.director = &director;
        links.helper = helper;
        links.sessions = sessions;
        links.makeEngine = engines.factory();
        // Copied so that the function shares ownership of the log instead of reaching back into
        // the fixture.
        auto log = silenceLog;
        links.makeSilentObserver = [log](hal::ObjectID) { return std::make_unique<RecordingSilentObserver>(log); };
        return OVSystemPlayer::create(manager, links);
    }

    static hal::DeviceDescription virtualDeviceDescription() {
        auto d = SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
        d.uid = OrvoDeviceManager::kVirtualDeviceUID;
        d.inputStreams = {2};
        // Each property starts as the text "0", so "ioac", which setVirtualIO writes, begins as
        // not running.
        for (const char* selector : {"ioac", "sdbl", "hbid", "dbcl", "dlty", "hpac"}) {
            hal::CustomProperty p;
            p.address = {au::fourcc(selector), hal::kAudioObjectPropertyScopeGlobal,
                         hal::kAudioObjectPropertyElementMain};
            p.value = fnd::Value("0");
            d.customProperties.push_back(p);
        }
        return d;
    }
    std::string virtualProperty(const char* selector) const {
        std::string text;
        // Element 0 is the main element, so this address matches the one the property was added
        // under. The selector must have four characters.
        hal::System::shared().getPropertyString(virtualDevice,
                                                {au::fourcc(selector), hal::kAudioObjectPropertyScopeGlobal, 0}, text);
        return text;
    }
    // What the driver does when an application starts or stops playing into the virtual device.
    void setVirtualIO(bool running) {
        // The value is text, not a number, in the same form as the property's starting value.
        hal::System::shared().setPropertyValue(virtualDevice,
                                               {au::fourcc("ioac"), hal::kAudioObjectPropertyScopeGlobal, 0},
                                               fnd::Value(running ? "1" : "0"));
        SimulatedDevices::settle();
    }
    void store(const char* key, fnd::Value value) {
        // SetUp has already made a player, so a default that is read during creation needs a new
        // makePlayer after this.
        fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
    }
    void advance(double seconds) {
        // The clock starts at 1000, so advance(2.5) brings it to 1002.5; settling then lets work
        // that became due run.
        clock->advance(seconds);
        SimulatedDevices::settle();
    }
    // Counts posts of one notification on the default centre.
    int* count(const char* name) {
        // The count is held both by the observer and by the fixture, so the returned pointer stays
        // valid until the fixture is destroyed. Posts made before this call are not counted.
        auto counter = std::make_shared<int>(0);
        observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, nullptr, [counter](const fnd::NotificationCenter::Notification&) { ++*counter; }));
        counters.push_back(counter);
        return counter.get();
    }
    // Starts system-wide playback and lets the preparation land.
    void startPlaying(std::vector<OVAudioFilter*> effects = {}) {
        // The filters are passed as raw pointers and stay owned by the test. If engines.status was
        // emptied beforehand, the preparation remains open until the test calls finishPreparation
        // on the engine.
        player->startWithEffects(std::move(effects));
        SimulatedDevices::settle();
    }
    // Names the newest engine at the time of the call; a reference kept across a restart that
    // makes another engine still points to the older one.
    FakeEngine& engine() { return engines.last(); }
    // Makes `device` the active output and lists it.
    void useActive(hal::ObjectID device) {
        // Reloading first brings the manager's list up to date before the output changes, which
        // matters for a device the test has just added.
        manager->reloadAudioDevicelist();
        manager->setOutputDeviceId(device);
    }
    bool activeIs(hal::ObjectID device) const { return manager->activeDeviceId() == device; }

    using SimulatedDevices = devicestest::SimulatedDevices;
    // Declared first, so it is in place before the other members are built and is removed after
    // them.
    settings::test::TemporaryHome home;
    fnd::ScopedManualClock clock{1000.0};
    SimulatedDevices devices;
    hal::ObjectID speakers = 0;
    hal::ObjectID virtualDevice = 0;
    std::shared_ptr<OrvoDeviceManager> manager;
    FakeEngineFactory engines;
    RecordingDirector director;
    std::shared_ptr<RecordingHelperLink> helper = std::make_shared<RecordingHelperLink>();
    std::shared_ptr<RecordingSessions> sessions = std::make_shared<RecordingSessions>();
    std::shared_ptr<std::vector<std::string>> silenceLog = std::make_shared<std::vector<std::string>>();
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations;
    std::vector<std::shared_ptr<int>> counters;
    // Declared last so that, even without TearDown's reset, it would be destroyed before the
    // members it points to.
    std::shared_ptr<OVSystemPlayer> player;
};

} // namespace directortest
