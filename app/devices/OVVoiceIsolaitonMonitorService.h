#pragma once

#include "app/devices/OVDeviceService.h"
#include "platform/system/MicrophoneMode.h"

#include <cstddef>
#include <functional>
#include <memory>

// Tells the user that voice isolation does not work while the virtual device is the default output: one notice at a
// time, and again once the user has closed it and the conditions are met anew.
class OVVoiceIsolaitonMonitorService : public OVDeviceService {
public:
    static constexpr const char* kShowVoiceIsolationNotification = "ShowVoiceIsolationNotification";
    // Makes and shows the notice (on the main thread) and returns it for the monitor to keep while it is on screen;
    // the notice calls `noticeDidClose` once it has closed. Without one the program logs the notice.
    using NoticePresenter = std::function<std::shared_ptr<void>(std::function<void()> noticeDidClose)>;
    // A presenter that only shows; the monitor's flag stays set until noticeDidClose.
    using SimpleNoticePresenter = std::function<void()>;

    explicit OVVoiceIsolaitonMonitorService(std::shared_ptr<OrvoDeviceManager> manager = nullptr);
    std::string_view serviceName() const override { return "OVVoiceIsolaitonMonitorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    // The system-wide player starts playthrough: the output may have become the virtual device.
    void didStartPlaythrough();

    ~OVVoiceIsolaitonMonitorService() override;

    static void setNoticePresenter(NoticePresenter presenter);
    static void setNoticePresenter(SimpleNoticePresenter presenter);
    static void setNoticePresenter(std::nullptr_t);
    // Whether a notice is on screen (shown and not yet closed).
    bool hasShownNotice() const { return noticeShown_; }
    // The notice has closed: the monitor lets it go and may show a new one.
    void noticeDidClose();

private:
    void check(int64_t mode);
    void present();

    std::unique_ptr<sys::MicrophoneMode::Observation> observation_;
    bool noticeShown_ = false;
    // The notice on screen, kept by the monitor until it closes.
    std::shared_ptr<void> unsupportedMicModeAlert_;
    // Closing callbacks check it, as the notice may outlive the monitor.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
