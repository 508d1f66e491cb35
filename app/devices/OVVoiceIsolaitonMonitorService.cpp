/*
 * Watches the microphone mode and shows a notice when voice isolation is on while the virtual
 * device is the default output. Both the mode observation and the start of playthrough lead to
 * check, which decides and raises the flag, and then to present on the main thread. The presenter
 * is shared by the whole process behind a mutex, while the flag and the notice belong to one
 * monitor.
 */
#include "app/devices/OVVoiceIsolaitonMonitorService.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <mutex>
#include <utility>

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

void OVVoiceIsolaitonMonitorService::setNoticePresenter(SimpleNoticePresenter shown) {
    // An empty function wrapped in the lambda below would look like a set presenter and throw when
    // called, so it is turned into no presenter here.
    if (!shown) {
        setNoticePresenter(nullptr);
        return;
    }
    setNoticePresenter(NoticePresenter([shown = std::move(shown)](std::function<void()>) -> std::shared_ptr<void> {
        shown();
        return nullptr;
    }));
}

// A bare nullptr converts to both function types, so without this overload such a call would be
// ambiguous.
void OVVoiceIsolaitonMonitorService::setNoticePresenter(std::nullptr_t) {
    setNoticePresenter(NoticePresenter());
}

// The queued call and the closing callback hold this flag weakly and do nothing once it is false
// or gone.
OVVoiceIsolaitonMonitorService::~OVVoiceIsolaitonMonitorService() {
    *alive_ = false;
}

void OVVoiceIsolaitonMonitorService::noticeDidClose() {
    unsupportedMicModeAlert_.reset();
    noticeShown_ = false;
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
    // The setting counts as on when it was never stored.
    if (defaultOutputDevice() != manager().orvoDevice() || mode != sys::MicrophoneMode::kVoiceIsolation ||
        !OVDefaults::sharedDefaults()->boolForKey(kShowVoiceIsolationNotification, true) || noticeShown_) {
        return;
    }
    // Raised before the work is queued, so a second report that arrives while the first still
    // waits does not queue another notice.
    noticeShown_ = true;
    if (fnd::DispatchQueue::isMainThread()) {
        present();
        return;
    }
    // The mode may be reported on another thread; windows live on the main one.
    std::weak_ptr<bool> alive = alive_;
    fnd::DispatchQueue::main()->async([this, alive] {
        if (auto living = alive.lock(); living && *living) {
            present();
        }
    });
}

void OVVoiceIsolaitonMonitorService::present() {
    NoticePresenter show;
    {
        // The presenter is copied under the lock and called outside it. One that calls
        // setNoticePresenter itself would otherwise block on the mutex.
        std::lock_guard lock(presenterMutex());
        show = presenter();
    }
    // noticeShown_ stays set on this path, so the line is not logged again until noticeDidClose.
    if (!show) {
        fnd::Log::info("devices", "voice isolation does not reach the virtual device");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    unsupportedMicModeAlert_ = show([this, alive] {
        if (auto living = alive.lock(); living && *living) {
            noticeDidClose();
        }
    });
}
