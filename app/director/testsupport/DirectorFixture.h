#pragma once

#include "app/director/OrvoDirector.h"
#include "app/director/testsupport/SystemPlayerFixture.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/CapturePermission.h"

#include <memory>

namespace directortest {

// A director of its own over the system player's fixture: simulated devices, a recording engine factory, the
// manual clock, the component check answered yes and the music queue, helper link and volume controller recorded.
// withEffects() adds a settings store with one profile (3D surround, pitch, the equalizer and the booster on) whose
// models the director's audio system holds.
class DirectorTest : public SystemPlayerTest {
protected:
    void SetUp() override {
        SystemPlayerTest::SetUp();
        // The director makes its own player.
        player.reset();
        OrvoDirector::Links links;
        links.manager = manager;
        links.player.helper = helper;
        links.player.sessions = sessions;
        links.player.makeEngine = engines.factory();
        auto log = silenceLog;
        links.player.makeSilentObserver = [log](hal::ObjectID) {
            return std::make_unique<RecordingSilentObserver>(log);
        };
        links.installComponents = [] { return true; };
        links.makeVolumeController = [](hal::ObjectID) { return nullptr; };
        links.restoreQueue = [this] { ++queueRestores; };
        links.saveQueue = [this] { ++queueSaves; };
        links.endHelperCommunication = [this] { ++helperEnds; };
        links.restoreAutoEQState = [] {};
        director.setLinks(links);
    }
    void TearDown() override {
        director.reset();
        effects.reset();
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
        SystemPlayerTest::TearDown();
    }

    // The installed driver the device manager accepts and capture allowed: system-wide playback is possible.
    void grantAccess() {
        const std::string bundle = home.path() + "/driver";
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle));
        auto bytes = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", "1.2.0"}},
                                               fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *bytes));
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
        ASSERT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::enabled);
    }

    void withEffects() {
        effects = std::make_unique<effectstest::ActionsTestHome>();
        OVEffectsEnvironment::setAudioSystem([this] { return &director.audioSystem(); });
    }
    // A listed output of `channels` channels.
    hal::ObjectID addOutput(const std::string& name, uint32_t channels,
                            uint32_t transport = hal::kAudioDeviceTransportTypeUSB) {
        auto description = SimulatedDevices::output(name, transport);
        description.outputStreams = {channels};
        const hal::ObjectID device = devices.sim->addDevice(description);
        manager->reloadAudioDevicelist();
        return device;
    }

    OrvoDirector director;
    std::unique_ptr<effectstest::ActionsTestHome> effects;
    int queueRestores = 0;
    int queueSaves = 0;
    int helperEnds = 0;
};

} // namespace directortest
