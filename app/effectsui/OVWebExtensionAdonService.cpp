#include "app/effectsui/OVWebExtensionAdonService.h"

#include "app/core/LTInterAppNotificationService.h"
#include "app/core/OVWebExtensionCallbackFilter.h"
#include "app/core/PluggableApplicationDelegate.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/mainwindow/OVRouter.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <utility>

using Filter = OVWebExtensionCallbackFilter;

OVWebExtensionAdonService::OVWebExtensionAdonService(Sources sources) : sources_(std::move(sources)) {}

OVWebExtensionAdonService::~OVWebExtensionAdonService() {
    if (observation_) {
        fnd::NotificationCenter::defaultCenter().remove(observation_);
    }
}

std::shared_ptr<ApplicationService> OVWebExtensionAdonService::make() {
    return std::make_shared<OVWebExtensionAdonService>();
}

void OVWebExtensionAdonService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    if (!observation_) {
        observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            LTInterAppNotificationService::kAdonWebExtensionNotification, nullptr, nullptr,
            [this](const Notification& notification) { didRecieveWebExtensionCallback(notification); });
    }
    // Taken before the chain goes on, so that nothing later in it sees a callback that is being replayed.
    fnd::Dictionary pending;
    if (auto* delegate = dynamic_cast<PluggableApplicationDelegate*>(ui::Application::shared().delegate())) {
        pending = delegate->webExtensionCallbackInfo();
        delegate->setWebExtensionCallbackInfo({});
    }
    completion();
    if (!pending.empty()) {
        handleParameters(pending);
    }
}

void OVWebExtensionAdonService::didRecieveWebExtensionCallback(const Notification& notification) {
    const std::string* url = notification.userInfo[kURLKey].asString();
    handleParameters(url ? Filter::parametersFromURL(*url) : fnd::Dictionary{});
}

void OVWebExtensionAdonService::handleParameters(const fnd::Dictionary& requested) {
    // A link that asks for nothing the product does is not a reason to switch it on or to offer a driver.
    const fnd::Dictionary parameters = Filter::filtered(fnd::Value(requested));
    if (parameters.empty()) {
        return;
    }
    if (OVEffectsUIServices::shared().systemwidePlaybackPossible()) {
        switchProductOn();
        applySettings(parameters);
    } else if (!driverInPlace()) {
        offerDriverInstallation(parameters);
    }
    // Otherwise (the driver is in place, the output or the access is what stops it) the callback is dropped.
}

bool OVWebExtensionAdonService::driverInPlace() const {
    if (sources_.driverInPlace) {
        return sources_.driverInPlace();
    }
    const std::shared_ptr<OrvoDeviceManager> manager = OrvoDeviceManager::shared();
    return manager->hasOrvoDevice() && manager->doesDeviceVersionMatches();
}

void OVWebExtensionAdonService::offerDriverInstallation(const fnd::Dictionary& parameters) {
    if (offeredDriverInstallation_) {
        return;
    }
    OVRouter& router = OVRouter::sharedRouter();
    if (!router.isMainWindowVisible()) {
        router.showMainWindow();
    }
    const std::shared_ptr<OVVolumeBoostPanel> panel = router.volumeBoostViewController();
    if (!panel || !router.isMainWindowVisible()) {
        return;
    }
    offeredDriverInstallation_ = true;
    // The parameters are replayed at the next launch, after the driver the user accepted is in place.
    panel->enableSystemwidePlaybackWithCompletion([parameters](bool accepted) {
        if (accepted) {
            fnd::UserDefaults::standardUserDefaults()->setDictionary(
                PluggableApplicationDelegate::kWebExtensionCallbackInfoKey, parameters);
        }
    });
}

void OVWebExtensionAdonService::switchProductOn() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    const char* key = OVOrvoStateChangeAction::kOrvoStateKey;
    if (defaults->object(key).isNull()) {
        defaults->setBool(key, false);
    }
    if (defaults->boolForKey(key)) {
        return;
    }
    OVOrvoStateChangeAction action(true);
    // A refusal still lets the settings apply; only the main window keeps its effects-off look.
    if (action.executeAction()) {
        OVRouter::sharedRouter().showEffectsOnState();
    }
}

void OVWebExtensionAdonService::applySettings(const fnd::Dictionary& parameters) {
    const auto wants = [&](const char* key, const char* value) {
        const auto found = parameters.find(key);
        return found != parameters.end() && found->second == fnd::Value(value);
    };
    bool equalizerJustSwitchedOn = false;
    if (wants(kEqKey, Filter::kEqualizerValue)) {
        const std::shared_ptr<OVSettingsStore> store = OVEffectsEnvironment::currentSettingsStore();
        const std::optional<OVEffectsSetting> equalizer =
            store ? OVOrvoProfile(store->activeProfile()).settingWithIdentifier(oveffects::kEqualizerIdentifier)
                  : std::nullopt;
        if (!equalizer || !equalizer->state()) {
            OVEQStateChangeAction(true).execute();
            equalizerJustSwitchedOn = true;
        }
        // The preset only when it exists and is not already the active one.
        if (std::shared_ptr<OVEQPreset> movie =
                OVEqualizerVM(OVEffectsUIServices::shared().viewModels).presetForIdentifierIfNotActive(kEqID)) {
            OVEQPresetChangeAction change(std::move(movie));
            change.setWithExecutor(this);
            change.execute();
        }
    }
    if (!wants(kEffectKey, Filter::kSurroundValue)) {
        return;
    }
    if (!equalizerJustSwitchedOn) {
        switchSurroundOn();
        return;
    }
    // The equalizer's switch settles its effect states first; surround follows in the next turn of the main queue.
    std::weak_ptr<int> alive = alive_;
    fnd::DispatchQueue::main()->async([this, alive] {
        if (alive.lock()) {
            switchSurroundOn();
        }
    });
}

void OVWebExtensionAdonService::switchSurroundOn() {
    OVEffectsVM effectsVM(OVEffectsUIServices::shared().viewModels);
    if (effectsVM.effect3DState()) {
        return;
    }
    OVEffectsStateAction action(true, std::string(oveffects::kSurroundSoundIdentifier));
    action.setWithExecutor(&effectsVM);
    action.execute();
}
