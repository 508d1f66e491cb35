// The router's launch: audio-input access, starting the audio services, the outside driver and unsupported-driver
// notices, and output-device switches.
#include "app/mainwindow/OVRouter.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/devices/DeviceFunctions.h"
#include "app/director/OrvoDirector.h"
#include "app/mainwindow/OVRouterSupport.h"
#include "app/mainwindow/OVStatusItemController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"

#include <limits>

using ovrouter::kLogComponent;
using ovrouter::store;
using ovrouter::registeringBool;

namespace {


// A permission window that only logs, while the alerts subsystem has installed none.
class LoggedPermissionNotice : public OVPermissionNotice {
public:
    explicit LoggedPermissionNotice(bool deniedFromAlert) : deniedFromAlert_(deniedFromAlert) {}
    void showUI() override {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "audio-input access refused (%s); no permission window",
                         deniedFromAlert_ ? "at the prompt" : "earlier");
    }

private:
    bool deniedFromAlert_;
};

} // namespace

// ---- Launch.

void OVRouter::startAudioAfterAccessCheck() {
    const AudioSide side = audioSideOrDefaults();
    // Access that is already decided, granted or refused, starts the services at once; only the
    // undetermined state asks. A refusal from earlier therefore brings up no permission window
    // from here.
    if (side.accessState() != OVDeviceAccessState::microphoneNotDetermined) {
        startAudioServices();
        return;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    // The answer can arrive after the router has gone, hence the weak pointer. The services start
    // whatever the answer is; a refusal only adds the window after them.
    side.requestAccess([weak](bool denied) {
        auto router = weak.lock();
        if (!router) {
            return;
        }
        router->startAudioServices();
        if (denied) {
            router->showPermissionNotice(true);
        }
    });
}

void OVRouter::startAudioServices() {
    if (const auto& begin = OVCoreEnvironment::current().directorBegin) {
        begin();
    }
    statusItemController_ =
        statusBar_ ? std::make_shared<OVStatusItemController>(*statusBar_) : std::make_shared<OVStatusItemController>();
    statusItemController_->setUpStatusItem();
    statusItemReady_ = true;
    // current() returns a copy, and the reference to its member keeps that copy alive for the
    // whole if statement. The hook stays valid while it runs, even if the entry is replaced
    // meanwhile.
    if (const auto& hotkeys = OVRouterEnvironment::current().beginHotkeyHandling) {
        hotkeys();
    }
    scheduleOutsideDriverCheck();
}

void OVRouter::scheduleOutsideDriverCheck() {
    // Nothing is scheduled without the driver's file, or once the key is off. The block below
    // turns it off after the alert, so the alert is not repeated on later launches.
    if (!fnd::FileSystem::exists(outsideDriverPath_) || !registeringBool(kHearAppAlertKey, true)) {
        return;
    }
    std::weak_ptr<OVRouter> weak = weak_from_this();
    fnd::DispatchQueue::main()->after(kOutsideDriverCheckDelay, [weak] {
        auto router = weak.lock();
        // When system-wide playback is off at this point the key stays as it was, so a later
        // launch checks again.
        if (!router || !router->audioSideOrDefaults().isSystemWideEnabled()) {
            return;
        }
        // This second wait captures nothing: once it is queued the alert comes even if the router
        // goes away.
        fnd::DispatchQueue::main()->after(kOutsideDriverAlertDelay, [] {
            if (const auto& alert = OVRouterEnvironment::current().showIncompatibleAudioAppsAlert) {
                alert();
            } else {
                fnd::Log::info(kLogComponent, "an outside audio-enhancement driver is installed");
            }
            store()->setBool(kHearAppAlertKey, false);
        });
    });
}

void OVRouter::showPermissionNotice(bool deniedFromAlert) {
    // A notice still held is shown again instead of making a second one; `deniedFromAlert` counts
    // only when one is made.
    if (!devicePermissionUIController_) {
        std::weak_ptr<OVRouter> weak = weak_from_this();
        auto closed = [weak] {
            if (auto router = weak.lock()) {
                router->ovHandlePostCloseDeviceAccessDeinedAlert();
            }
        };
        if (const auto& make = OVRouterEnvironment::current().makePermissionNotice) {
            devicePermissionUIController_ = make(deniedFromAlert, closed);
        }
        // Covers both an empty entry and a maker that returned null, so showUI below has an object
        // to call.
        if (!devicePermissionUIController_) {
            devicePermissionUIController_ = std::make_shared<LoggedPermissionNotice>(deniedFromAlert);
        }
    }
    devicePermissionUIController_->showUI();
}

void OVRouter::ovHandlePostCloseDeviceAccessDeinedAlert() {
    // Runs inside the notice's own close. Moving the pointer into a queued block empties the
    // member at once, so a new notice can be made, while the object lives until the block is
    // dropped.
    fnd::DispatchQueue::main()->async([notice = std::move(devicePermissionUIController_)] {});
}

OVDeviceAccessState OVRouter::deviceAccessState() const {
    return audioSideOrDefaults().accessState();
}

void OVRouter::showUnsupportedDriverNotice(std::function<void()> closed) {
    const auto& make = OVRouterEnvironment::current().makeUnsupportedDriverNotice;
    if (!make) {
        fnd::Log::info(kLogComponent, "unsupported-driver notice: no notices installed");
        return;
    }
    // The notice tells from inside its own close; it goes once that has returned, and only if no later notice
    // has taken its place.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<OVRouter> weak = weak_from_this();
    std::weak_ptr<int> weakToken = token;
    // The callback holds its token weakly. Storing a later notice releases the earlier token, so a
    // late close still runs `closed` but then stops at the expired check.
    auto notice = make([weak, weakToken, closed = std::move(closed)] {
        if (closed) {
            closed();
        }
        auto router = weak.lock();
        if (!router || weakToken.expired()) {
            return;
        }
        fnd::DispatchQueue::main()->async([held = std::move(router->unsupportedDriverNotification_),
                                           token = std::move(router->unsupportedDriverToken_)] {});
    });
    if (!notice) {
        return;
    }
    // Stored before showing, so a close from within showNotice finds both members filled.
    unsupportedDriverNotification_ = notice;
    unsupportedDriverToken_ = std::move(token);
    notice->showNotice();
}

void OVRouter::setTestConfigInfo(std::optional<bool> identifySource) {
    fnd::Value info;
    // False still makes a configuration, a dictionary with identify_source false; only an empty
    // optional leaves the value null.
    if (identifySource) {
        info = fnd::Value::dictionary();
        info.set("identify_source", *identifySource);
    }
    // Kept even when there is no player, and copied before `info` is moved away.
    testConfigInfo_ = info;
    if (const auto& player = OrvoDirector::director().systemPlayer()) {
        player->setTestConfig(std::move(info));
    }
}

void OVRouter::handleOutputDeviceSwitch(const fnd::NotificationCenter::Notification* notification) {
    const AudioSide side = audioSideOrDefaults();
    if (side.accessState() != OVDeviceAccessState::enabled) {
        return;
    }
    std::optional<uint32_t> device;
    if (notification) {
        const fnd::Value& value = notification->userInfo[OrvoDirector::kDeviceIDKey];
        // Accepts 0 to 4294967295. A value such as -1 or 4294967296 leaves `device` empty instead
        // of wrapping in the cast.
        if (value.isInteger() && value.intValue() >= 0 &&
            value.intValue() <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
            device = static_cast<uint32_t>(value.intValue());
        }
    }
    // A repeated switch to the device already shown leaves the notice alone, without hiding it and
    // fading it in again.
    if (device && ovNotificationWC_ && ovNotificationWC_->deviceID() == *device) {
        return;
    }
    if (ovNotificationWC_) {
        ovNotificationWC_->setDeviceID(0);
        ovNotificationWC_->hideNotice();
    }
    bool due = false;
    if (registeringBool(kDeviceUpdateNotification, false)) {
        const hal::ObjectID active = side.activeDeviceId();
        const std::optional<int64_t> state = side.outputDeviceState(active);
        const bool switchNotAllowed = state && *state == 3 && side.defaultOutputDevice() != side.virtualDeviceId();
        // With state 3, default output 42 and virtual device 50 the notice is due; with default
        // output 50 it is not. With state 0 or none it is due only if the active device is a
        // virtual output. Other states do not bring it up.
        due = switchNotAllowed || ((!state || *state == 0) && side.isVirtualOutputDevice(active));
    }
    if (!due) {
        ovNotificationWC_.reset();
        return;
    }
    // The notice hidden above is used again if it is still held; a new one is made only after a
    // drop or a dismissal.
    if (!ovNotificationWC_) {
        std::weak_ptr<OVRouter> weak = weak_from_this();
        if (const auto& make = OVRouterEnvironment::current().makeDeviceNotice) {
            ovNotificationWC_ = make([weak] {
                if (auto router = weak.lock()) {
                    // The notice tells from inside its own dismissal; it goes once that has returned.
                    fnd::DispatchQueue::main()->async([notice = std::move(router->ovNotificationWC_)] {});
                }
            });
        }
        if (!ovNotificationWC_) {
            fnd::Log::info(kLogComponent, "output-device notice due; no notice window installed");
            return;
        }
    }
    ovNotificationWC_->showNotice(device);
}
