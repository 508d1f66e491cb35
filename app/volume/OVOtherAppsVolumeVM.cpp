/*
 * Keeps the view model's client list in step with the controller that OVVolumeEnvironment hands
 * out. The list is asked for on construction, on an update notification and on switching on, and
 * each time a completion puts it into audioClientList_. A completion may run at once or later, so
 * it holds only a weak pointer to self_, whose content the destructor clears. The controller is
 * looked up anew on each call and may be null.
 */
#include "app/volume/OVOtherAppsVolumeVM.h"

#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "platform/foundation/NotificationCenter.h"

OVOtherAppsVolumeVM::OVOtherAppsVolumeVM() {
    const auto controller = OVVolumeEnvironment::currentAppwideVolumeController();
    // A view model made while there is no controller registers no observers; it then gets a list
    // only from applyAppWideVolumeState or a direct call to didUpdateAppList.
    if (!controller) {
        return;
    }
    std::weak_ptr<OVOtherAppsVolumeVM*> weak = self_;
    controller->getAudioClientListWithCompletion([weak](std::shared_ptr<OVAudioClientList> list) {
        const auto self = weak.lock();
        if (!self || !*self) {
            return;
        }
        OVOtherAppsVolumeVM* vm = *self;
        vm->audioClientList_ = std::move(list);
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name : {OVAppwideVolumeController::kClientListUpdateNotification,
                                 OVAppwideVolumeController::kActiveClientListUpdateNotification}) {
            // The raw pointer is enough here because the destructor removes the observers
            // registered under it.
            center.addObserver(vm, name, nullptr, [vm](const auto&) { vm->didUpdateAppList(); });
        }
    });
}

OVOtherAppsVolumeVM::~OVOtherAppsVolumeVM() {
    *self_ = nullptr;
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVOtherAppsVolumeVM::didUpdateAppList() {
    const auto controller = OVVolumeEnvironment::currentAppwideVolumeController();
    if (!controller) {
        return;
    }
    std::weak_ptr<OVOtherAppsVolumeVM*> weak = self_;
    controller->getAudioClientListWithCompletion([weak](std::shared_ptr<OVAudioClientList> list) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->audioClientList_ = std::move(list);
        }
    });
}

void OVOtherAppsVolumeVM::applyAppWideVolumeState(bool enabled) {
    if (enabled) {
        OVVolumeEnvironment::runStartDriverService();
        if (const auto controller = OVVolumeEnvironment::currentAppwideVolumeController()) {
            std::weak_ptr<OVOtherAppsVolumeVM*> weak = self_;
            controller->getAudioClientListWithCompletion([weak](std::shared_ptr<OVAudioClientList> list) {
                if (const auto self = weak.lock(); self && *self) {
                    (*self)->audioClientList_ = std::move(list);
                }
            });
            controller->setEnabledVolumeControl(true);
        }
    } else if (const auto controller = OVVolumeEnvironment::currentAppwideVolumeController()) {
        // The control is switched off while the service still runs, and only then is the service
        // stopped.
        controller->setEnabledVolumeControl(false);
        controller->stopService();
    }
    fnd::NotificationCenter::defaultCenter().post(kAppWideVolumeStateChangeNotification);
}

int64_t OVOtherAppsVolumeVM::groupClientCount() const {
    if (!audioClientList_) {
        return 0;
    }
    int64_t count = 0;
    for (int64_t i = 0; i < audioClientList_->audioClientListCount(); ++i) {
        const auto client = audioClientList_->audioClientAtIndex(i);
        // Null rows are skipped: two groups, one application and one null row give 2.
        if (client && client->category() == OVAudioClient::Group) {
            ++count;
        }
    }
    return count;
}
