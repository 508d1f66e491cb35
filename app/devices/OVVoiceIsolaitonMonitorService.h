#pragma once

#include "app/devices/OVDeviceService.h"
#include "platform/system/MicrophoneMode.h"

#include <functional>
#include <memory>

// Tells the user once a run that voice isolation does not work while the virtual device is the default output.
class OVVoiceIsolaitonMonitorService : public OVDeviceService {
public:
    static constexpr const char* kShowVoiceIsolationNotification = "ShowVoiceIsolationNotification";
    // Shows the notice. The notice window comes with the notices subsystem; until then the program logs it.
    using NoticePresenter = std::function<void()>;

    explicit OVVoiceIsolaitonMonitorService(std::shared_ptr<OrvoDeviceManager> manager = nullptr);
    std::string_view serviceName() const override { return "OVVoiceIsolaitonMonitorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    // The system-wide player starts playthrough: the output may have become the virtual device.
    void didStartPlaythrough();

    static void setNoticePresenter(NoticePresenter presenter);
    bool hasShownNotice() const { return unsupportedMicModeAlert_; }

private:
    void check(int64_t mode);

    std::unique_ptr<sys::MicrophoneMode::Observation> observation_;
    bool unsupportedMicModeAlert_ = false;
};
