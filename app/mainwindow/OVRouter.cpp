// The router's construction and its screens, the audio side it falls back on, and media keys and component notices.
#include "app/mainwindow/OVRouter.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OrvoDirector.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouterSupport.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ClassRegistry.h"

using ovrouter::kLogComponent;
using ovrouter::store;

namespace {

// The codes are matched against key.code in mediaKeyPressed. They step between items and do not
// seek: 20 goes to the previous item, 19 to the next.
constexpr uint16_t kRewindKey = 20;
constexpr uint16_t kFastKey = 19;
constexpr uint16_t kPlayKey = 16;

} // namespace

// Subscribes to device switches for the router's whole life; the destructor removes the
// observation, because the callback holds a plain `this`. A notice that arrives on the main thread
// is handled at once, any other is queued to the main queue.
OVRouter::OVRouter() {
    // The director posts device switches from wherever it learns of them; the router acts on the main thread.
    deviceSwitchObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDirector::kOutputDeviceSwitchNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification& notification) {
            if (fnd::DispatchQueue::isMainThread()) {
                handleOutputDeviceSwitch(&notification);
                return;
            }
            // The queued block can outlive the router, so it holds a weak pointer and does nothing
            // once the router is gone. This needs the router to be owned by a shared_ptr, as
            // install makes it; otherwise weak_from_this is empty and queued notices are dropped.
            // The notification is captured by value because the reference is only good during the
            // callback.
            std::weak_ptr<OVRouter> weak = weak_from_this();
            fnd::DispatchQueue::main()->async([weak, notification] {
                if (auto router = weak.lock()) {
                    router->handleOutputDeviceSwitch(&notification);
                }
            });
        });
}

OVRouter::~OVRouter() {
    fnd::NotificationCenter::defaultCenter().remove(deviceSwitchObservation_);
}

std::shared_ptr<OVRouter> OVRouter::install() {
    auto router = std::make_shared<OVRouter>();
    OVRouterBase::setShared(router);
    return router;
}

// The cast gives null when the core's router is of another type; a new OVRouter then takes its
// place.
OVRouter& OVRouter::sharedRouter() {
    if (auto* router = dynamic_cast<OVRouter*>(&OVRouterBase::shared())) {
        return *router;
    }
    // The shared_ptr returned here dies with the statement, so the reference relies on the core
    // keeping the router that install gave to setShared.
    return *install();
}

// ---- Screens.

void OVRouter::enterScreen(OVActiveScreen screen) {
    // The old screen must be saved before it is overwritten. There is one level only: main, then
    // settings, then 3D leaves settings as the previous screen, and main is forgotten.
    previousScreen_ = activeScreen_;
    activeScreen_ = screen;
}

void OVRouter::leaveScreen() {
    activeScreen_ = previousScreen_;
}

const std::shared_ptr<ui::ActionTarget>& OVRouter::updateController() {
    // An empty result is not remembered as a failure: the next read asks the registry again.
    if (!updateController_) {
        updateController_ = ui::ClassRegistry::make("OVUpdateController");
    }
    return updateController_;
}

OVPlayerControl& OVRouter::playerControl() {
    if (!playerControl_) {
        playerControl_ = ui::ClassRegistry::make<OVPlayerControl>("OVPlayerVM");
        // With no "OVPlayerVM" to be had, a plain OVPlayerControl stands in, so the reference
        // returned is always to a real object.
        if (!playerControl_) {
            playerControl_ = std::make_shared<OVPlayerControl>();
        }
    }
    return *playerControl_;
}

OVOnScreenTutorialController& OVRouter::replaceOnScreenTutor() {
    // The old tutorial is dismissed while the router still holds it; the assignment below then
    // drops that hold.
    if (onScreenTutor_) {
        onScreenTutor_->dismissTutorials();
    }
    onScreenTutor_ = std::make_shared<OVOnScreenTutorialController>();
    return *onScreenTutor_;
}

// Fills the gaps in a copy, so audioSide_ keeps only what setAudioSide gave it. Entries are
// replaced one by one: a side with only accessState set still reads the real device manager and
// director for the rest. The defaults look those up when called, not when the copy is made.
OVRouter::AudioSide OVRouter::audioSideOrDefaults() const {
    AudioSide side = audioSide_;
    if (!side.accessState) {
        side.accessState = [] { return OrvoDeviceManager::shared()->isSystemwideEnabled(); };
    }
    if (!side.requestAccess) {
        side.requestAccess = [](std::function<void(bool)> completion) {
            OrvoDeviceManager::shared()->requestMicrophoneAccess(std::move(completion));
        };
    }
    if (!side.activeDeviceId) {
        side.activeDeviceId = [] { return OrvoDeviceManager::shared()->activeDeviceId(); };
    }
    if (!side.outputDeviceState) {
        side.outputDeviceState = [](hal::ObjectID device) -> std::optional<int64_t> {
            const auto& player = OrvoDirector::director().systemPlayer();
            if (!player) {
                return std::nullopt;
            }
            return static_cast<int64_t>(player->systemwideOutputDeviceState(device));
        };
    }
    if (!side.defaultOutputDevice) {
        side.defaultOutputDevice = [] { return defaultOutputDevice(); };
    }
    if (!side.virtualDeviceId) {
        side.virtualDeviceId = [] {
            auto manager = OrvoDeviceManager::shared();
            // An id of 0 means none is recorded yet. The id found is stored in the manager, so
            // later calls skip the lookup; if the lookup gives 0, the next call tries again.
            if (manager->orvoDeviceId() == 0) {
                manager->setOrvoDeviceId(OrvoDeviceManager::virtualDeviceId());
            }
            return manager->orvoDeviceId();
        };
    }
    if (!side.isVirtualOutputDevice) {
        side.isVirtualOutputDevice = [](hal::ObjectID device) { return ::isVirtualOutputDevice(device); };
    }
    if (!side.isSystemWideEnabled) {
        side.isSystemWideEnabled = [] { return OrvoDirector::director().isSystemWideEnabled(); };
    }
    return side;
}

// ---- Keys and components.

void OVRouter::mediaKeyPressed(const OVMediaKey& key) {
    // Fetched before the code is looked at, so even a key that is ignored below makes the player
    // control on first use.
    OVPlayerControl& player = playerControl();
    switch (key.code) {
    case kRewindKey:
        player.playPrevious();
        break;
    case kFastKey:
        player.playNext();
        break;
    case kPlayKey:
        // The play key pauses what plays and resumes what does not.
        if (player.playerStatus() == OVPlayerControl::Status::playing) {
            player.pausePlayback();
        } else {
            player.startPlayback();
        }
        break;
    default:
        break;
    }
}

// Returns 0 when no question could be asked, 1 when the permission notice was shown or the user
// agreed to install, and otherwise the alert's own answer.
// OVRouterContentRouting::requestAudioComponentInstall treats any non-zero result as true.
int64_t OVRouter::handleComponentWarning() {
    // Refused microphone access is dealt with first: the permission notice takes the place of the
    // installation question, and nothing is installed.
    if (audioSideOrDefaults().accessState() == OVDeviceAccessState::microphoneDenied) {
        showPermissionNotice(false);
        return 1;
    }
    const OVRouterEnvironment environment = OVRouterEnvironment::current();
    int64_t response = 0;
    if (environment.showAudioComponentAlert) {
        response = environment.showAudioComponentAlert();
    } else {
        fnd::Log::info(kLogComponent, "audio component question: no alerts installed");
    }
    // Only an answer of 1 goes on to the installation; with no alert installed, response is still
    // 0 and the method ends here.
    if (response != 1) {
        return response;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    // The installer may call this after the router is gone, so it must not keep the router alive
    // or use a plain `this`.
    const auto succeeded = [weak] {
        if (auto router = weak.lock()) {
            router->deviceInstallationDidSucceeded();
        }
    };
    const int64_t type = OVConfig::isInAppDeviceInstall() ? 1 : 2;
    if (environment.performDeviceInstallation) {
        environment.performDeviceInstallation(type, succeeded);
    } else {
        fnd::Log::info(kLogComponent, "audio component installation requested; no installer installed");
    }
    // Says that the user agreed, not that the installation succeeded; success is told separately
    // through deviceInstallationDidSucceeded.
    return 1;
}

void OVRouter::deviceInstallationDidSucceeded() {
    fnd::NotificationCenter::defaultCenter().post(kDeviceInstallationSuceeded, this);
    store()->setBool(kInstallationCompleted, true);
    store()->setBool(kRadioOrvoState, false);
}

void OVRouter::exitEqualizerEditing() {
    // The panel is empty until it is made, and there is then no editing to leave.
    if (equalizerViewController_) {
        equalizerViewController_->exitEditingMode();
    }
}

void OVRouter::handlePresetClose() {
    if (equalizerViewController_) {
        equalizerViewController_->handlePresetClose();
    }
}
