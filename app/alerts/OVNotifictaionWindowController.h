#pragma once

#include "app/alerts/OVNoticeWindowController.h"

#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OrvoDeviceManager;

// The notice that the output device changed to one the system-wide enhancement cannot play through: a title, a line
// naming the device and what is wrong with it, a line saying where the notice is turned off, "OK" and "More Info".
// The router keeps one and may show it again for another device. Main thread only.
class OVNotifictaionWindowController : public OVNoticeWindowController {
public:
    static constexpr const char* kNibName = "OVNotifictaionWindowController";
    static constexpr const char* kTitleKey = "Output Device Switch Messege";
    static constexpr const char* kUnsupportedDeviceKey = "Unsupported device selected (%@)";
    static constexpr const char* kVirtualOutputKey =
        "'%@' virutal sound output is selected. If you do not hear audio then switch to the physical audio device "
        "(like headphones, internal speakers) under the option O/P in Orvo3D.";
    static constexpr const char* kInfoKey = "*Turn off this notification in Orvo Settings";
    static constexpr const char* kOkKey = "TutorialOk";
    static constexpr const char* kMoreInfoKey = "More Info";
    static constexpr const char* kMoreInfoShownKey = "DriverSwitchMoreInfoShown";
    static constexpr const char* kUnknownDeviceName = "Unknown";
    static constexpr const char* kNoAudioDuringCallsPath = "/post/100000000000000004/no-audio-during-calls";
    static constexpr const char* kWhatsNewPath = "/orvo/app/whats_new.php";

    // The device facts come from this manager (the shared one when none is given).
    explicit OVNotifictaionWindowController(std::shared_ptr<OrvoDeviceManager> manager = nullptr);

    // `device` is the notification's "DeviceID" value, or null.
    void showNotice(const fnd::Value& device);
    void showNotice() override { showNotice(fnd::Value()); }
    void updateDeviceMessage(const fnd::Value& device);
    void ok(ActionTarget* sender);
    void showMoreInfo(ActionTarget* sender);
    // The page More Info opens now.
    std::string moreInfoAddress() const;

    uint32_t deviceID() const { return deviceID_; }
    void setDeviceID(uint32_t device) { deviceID_ = device; }

    ui::TextField* messege() const { return messege_.get(); }
    ui::TextField* messegeDescription() const { return messegeDescription_.get(); }
    ui::TextField* infoMessege() const { return infoMessege_.get(); }
    OVSmallStrokeButton* okButton() const { return okButton_.get(); }
    OVSmallStrokeButton* moreInfo() const { return moreInfo_.get(); }

    // The device line's text for a device value, as updateDeviceMessage sets it.
    std::string deviceMessage(const fnd::Value& device) const;

protected:
    void buildContent(OVCustomBackgroundView& card) override;
    void setUpTexts() override;
    void layoutNotice() override;

private:
    static std::optional<uint32_t> deviceNumber(const fnd::Value& device);
    bool usesVirtualOutputMessage() const;
    OrvoDeviceManager& manager() const;

    std::shared_ptr<OrvoDeviceManager> manager_;
    std::shared_ptr<ui::TextField> messege_;
    std::shared_ptr<ui::TextField> messegeDescription_;
    std::shared_ptr<ui::TextField> infoMessege_;
    std::shared_ptr<OVSmallStrokeButton> okButton_;
    std::shared_ptr<OVSmallStrokeButton> moreInfo_;
    uint32_t deviceID_ = 0;
};
