#include "app/devices/OVVoiceIsolaitonMonitorService.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Log.h"

#include <mutex>

namespace {

std::mutex& presenterMutex() {
    static std::mutex mutex;
    return mutex;
}

OVVoiceIsolaitonMonitorService::NoticePresenter& presenter() {
    static OVVoiceIsolaitonMonitorService::NoticePresenter shown;
    return shown;
}

} // namespace

OVVoiceIsolaitonMonitorService::OVVoiceIsolaitonMonitorService(std::shared_ptr<OrvoDeviceManager> manager)
    : OVDeviceService(std::move(manager)) {}

void OVVoiceIsolaitonMonitorService::setNoticePresenter(NoticePresenter shown) {
    std::lock_guard lock(presenterMutex());
    presenter() = std::move(shown);
}

void OVVoiceIsolaitonMonitorService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // The observation runs the check at once with the current mode, then on every change.
    observation_ = sys::MicrophoneMode::shared().observe([this](int64_t mode) { check(mode); }, true);
    completion();
}

void OVVoiceIsolaitonMonitorService::didStartPlaythrough() {
    check(sys::MicrophoneMode::shared().activeMode());
}

void OVVoiceIsolaitonMonitorService::check(int64_t mode) {
    if (defaultOutputDevice() != manager().orvoDevice() || mode != sys::MicrophoneMode::kVoiceIsolation ||
        !OVDefaults::sharedDefaults()->boolForKey(kShowVoiceIsolationNotification, true) || unsupportedMicModeAlert_) {
        return;
    }
    unsupportedMicModeAlert_ = true;
    NoticePresenter show;
    {
        std::lock_guard lock(presenterMutex());
        show = presenter();
    }
    if (show) {
        show();
    } else {
        fnd::Log::info("devices", "voice isolation does not reach the virtual device");
    }
}
