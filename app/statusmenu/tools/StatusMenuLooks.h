#pragma once

// Every look of the status menu that the gallery draws and the snapshot test compares: the menu with every section
// collapsed, with the preset list open, with the output-device list open, the per-application list in the menu and
// in the volume column's pop-over, the effects-off cover, the content-source row, the mini player while it buffers
// and the headphone notice of the surround rows. Each look is drawn in a fresh world of its own on the headless
// window server. Headers only, for the gallery and the tests.

#include "app/statusmenu/OVStatusBoostSection.h"
#include "app/statusmenu/OVStatusDeviceSection.h"
#include "app/statusmenu/OVStatusEqualizerSection.h"
#include "app/statusmenu/OVStatusEqualizerServices.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusSurroundSection.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include "app/controls/OVButtonBackgroundView.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace statusmenutest {

// A status world for one look, with the equalizer rows' services answered by the fields below (a two-channel speaker
// output, no capture) and the surround effect and device profile put back as they were when it ends.
class StatusMenuLooksWorld {
public:
    StatusMenuLooksWorld() : profile_(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile()) {
        installEqualizerServices();
        followWorldsOutput();
    }
    ~StatusMenuLooksWorld() {
        if (world.view) {
            world.view->tearDown();
        }
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(profile_);
        // No device id of this world is left behind for the next one.
        OrvoDeviceManager::shared()->setActiveDeviceId(0);
    }
    StatusMenuLooksWorld(const StatusMenuLooksWorld&) = delete;
    StatusMenuLooksWorld& operator=(const StatusMenuLooksWorld&) = delete;

    void installEqualizerServices() {
        OVStatusEqualizerServices s;
        s.capturePlayer = [this] { return capture; };
        s.surroundEffect = [this] { return surround; };
        s.outputChannelCount = [this] { return outputChannels; };
        s.isHeadphoneOutput = [this] { return headphoneOutput; };
        OVStatusEqualizerServices::setShared(s);
    }

    // Surround on or off in a mode, spatial surround possible on the effect, as the actions leave it.
    static void setSurround(bool on, int64_t mode) {
        if (auto* effect =
                dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(OVStatusSurroundSection::kSurroundIdentifier))) {
            effect->setEnableSpatialSurround(true);
            effect->applySurroundMode(mode);
        }
        OVEffectsStateAction action(on, std::string(OVStatusSurroundSection::kSurroundIdentifier));
        action.execute();
    }

    // The world's per-application list, sorted as the per-application controller hands its lists out (an unsorted
    // list has no rows to show).
    void setAppClients(int applications, int groups) {
        world.setAppClients(applications, groups);
        world.appClients->updateSort();
    }

    // The process's device manager made its output the default output of the first world it saw; every later world
    // has devices of its own (new ids), so it is pointed at this world's output as the program's device changes
    // point it.
    void followWorldsOutput() {
        const auto manager = OrvoDeviceManager::shared();
        manager->setActiveDeviceId(0);
        manager->updateLastActiveDevice(world.builtIn);
        manager->reloadDevicesExcludingVirtual();
    }

    // This computer's model as the view models read it.
    static void setMacModel(std::string model) {
        OVStatusMenuServices services = OVStatusMenuServices::shared();
        services.viewModels.currentMacModelName = [model] { return model; };
        OVStatusMenuServices::setShared(services);
    }

    // The window as it stands after the main loop turned and the table laid out its rows; nullptr without one.
    ui::Window* settled() {
        world.advance(0.5);
        world.render();
        return world.window();
    }

    std::optional<OVStatusEqualizerServices::Capture> capture;
    std::optional<OVStatusEqualizerServices::Surround> surround;
    uint32_t outputChannels = 2;
    bool headphoneOutput = false;

    StatusMenuWorld world;

private:
    DeviceProfile profile_;
};

struct StatusMenuLook {
    std::string name;
    // Brings the world into the look and returns its window, drawn; nullptr when there is none.
    std::function<ui::Window*(StatusMenuLooksWorld&)> show;
};

inline std::vector<StatusMenuLook> statusMenuLooks() {
    return {
        {"Normal",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             looks.world.makeStatusMenu();
             return looks.settled();
         }},
        {"EQPreset",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             looks.world.makeStatusMenu()->equalizerSection().expandEqualizerView(nullptr);
             return looks.settled();
         }},
        {"OutputDevices",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             looks.world.addOutputDevices(2);
             looks.world.makeStatusMenu()->deviceSection().expandOutputDevices(nullptr);
             return looks.settled();
         }},
        {"AppVolumeMenu",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             looks.setAppClients(3, 1);
             looks.world.makeStatusMenu()->boostSection().expandOtherAppsView(nullptr);
             return looks.settled();
         }},
        {"AppVolumePopOver",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             looks.setAppClients(3, 1);
             looks.world.makePopOverView();
             return looks.settled();
         }},
        {"EffectsOff",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(false);
             looks.world.makeStatusMenu();
             return looks.settled();
         }},
        {"ContentSource",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             // A film in 3D surround on headphones, spatial surround at hand: the row suggests it.
             looks.capture = OVStatusEqualizerServices::Capture{4, 0.0, 3};
             looks.surround = OVStatusEqualizerServices::Surround{true, true, 0};
             looks.headphoneOutput = true;
             looks.world.contentSourceShown.reset();
             looks.world.installServices();
             looks.world.makeStatusMenu();
             return looks.settled();
         }},
        {"BufferingMiniPlayer",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             looks.world.setMediaItem(true);
             looks.world.player->status = OVPlayerControl::Status::buffering;
             looks.world.makeStatusMenu();
             return looks.settled();
         }},
        {"HeadphoneNotice",
         [](StatusMenuLooksWorld& looks) {
             looks.world.setOrvoState(true);
             // Spatial surround on the internal speakers of a computer that may play it: the row carries the
             // headphone button, and the notice opens from it.
             StatusMenuLooksWorld::setMacModel("Orvo1,1");
             StatusMenuLooksWorld::setSurround(true, 1);
             OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
             auto view = looks.world.makeStatusMenu();
             looks.world.render();
             auto* spatial = dynamic_cast<OVSurroundingEffectTableCellView*>(looks.world.cell(2));
             if (!spatial) {
                 return static_cast<ui::Window*>(nullptr);
             }
             view->surroundSection().headphoneDisconnButtonAction(spatial->headphoneDisconnNormalButton.get());
             looks.world.render();
             return looks.world.window();
         }},
    };
}

} // namespace statusmenutest
