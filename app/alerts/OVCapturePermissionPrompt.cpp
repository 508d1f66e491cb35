#include "app/alerts/OVCapturePermissionPrompt.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/PrivacyURL.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVEffectsEnvironment.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"

namespace {

using Status = sys::CapturePermission::Status;

constexpr const char* kLogComponent = "alerts";
constexpr int64_t kAllow = 0;
constexpr int64_t kNotNow = 1;

// Saved at once: the program may be ended before the defaults' own save comes round, and an answer lost that way
// asks the user again.
void store(Status status) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setInteger(OVCapturePermissionPrompt::kCapturePermissionStatusKey, static_cast<int64_t>(status));
    defaults->synchronize();
}

} // namespace

void OVCapturePermissionPrompt::install() {
    sys::CapturePermission::shared().setPrompt(&OVCapturePermissionPrompt::ask);
    PrivacyURL::setAudioAccessSettingOpener(&OVCapturePermissionPrompt::grant);
}

void OVCapturePermissionPrompt::ask(std::function<void(bool granted)> answer) {
    fnd::DispatchQueue::main()->async([answer = std::move(answer)] {
        OVAlerts::showCapturePermissionQuestion([answer](int64_t pressed) {
            if (pressed == kAllow) {
                store(Status::Authorized);
            } else if (pressed == kNotNow) {
                store(Status::Denied);
            }
            fnd::Log::info(kLogComponent, pressed == kAllow    ? "capture allowed"
                                          : pressed == kNotNow ? "capture not allowed now"
                                                               : "capture question closed unanswered");
            answer(pressed == kAllow);
        });
    });
}

void OVCapturePermissionPrompt::grant() {
    store(Status::Authorized);
    sys::CapturePermission::shared().setStatus(Status::Authorized);
    fnd::Log::info(kLogComponent, "capture allowed from the audio-access window");
    fnd::NotificationCenter::defaultCenter().post(OrvoDeviceManager::kOrvoDeviceStateChangeNotification);
    // The director learnt of the refusal when it began and listens to no later change of the answer; told now, it
    // routes the desktop's sound through the program, muted while the effects are off.
    OVEffectsEnvironment::runUpdateSystemWidePlayback();
}
