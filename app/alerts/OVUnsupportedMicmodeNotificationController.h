#pragma once

#include "app/alerts/OVNoticeWindowController.h"

#include <memory>
#include <optional>
#include <string>

class OVSmallStrokeButton;

namespace ui {
class TextField;
class TextView;
} // namespace ui

// Says that the desktop's voice-isolation microphone mode does not reach the product's virtual device: a title, four
// lines (the third with a link to a picture of where to switch the mode off, on its first "disable") and "OK". The
// voice-isolation monitor owns it while it is on screen and may show a new one once this one has closed. Main
// thread only.
class OVUnsupportedMicmodeNotificationController : public OVNoticeWindowController {
public:
    static constexpr const char* kNibName = "OVUnsupportedMicModenotification";
    static constexpr const char* kTitleKey = "Unsupported MicMode Selection Header";
    static constexpr const char* kFirstMessageKey = "Unsupported MicMode Selection First Message";
    static constexpr const char* kSecondMessageKey = "Unsupported MicMode Selection Second Message";
    static constexpr const char* kThirdMessageKey = "Unsupported MicMode Selection Third Message";
    static constexpr const char* kFourthMessageKey = "Unsupported MicMode Selection Fourth Message";
    static constexpr const char* kLinkWordKey = "disable";
    // The fourth line stands out from the others.
    static constexpr double kFourthMessageAlpha = 0.65;
    static constexpr double kLinkAlpha = 0.65;

    OVUnsupportedMicmodeNotificationController();

    void okButtonAction(ActionTarget* sender);

    ui::TextField* notificationTitle() const { return notificationTitle_.get(); }
    ui::TextField* NotificationMessage() const { return notificationMessage_.get(); }
    ui::TextField* secondNotificationMessage() const { return secondNotificationMessage_.get(); }
    ui::TextView* ThirdNotificationMessageView() const { return thirdNotificationMessageView_.get(); }
    ui::TextField* fourthNotificationMessage() const { return fourthNotificationMessage_.get(); }
    OVSmallStrokeButton* okButon() const { return okButon_.get(); }

    // The third line's text: the linked word in italics with the link, when the text holds the word.
    static ui::AttributedString thirdMessageText(const std::string& message, const std::string& linkWord,
                                                 const std::string& link);

protected:
    void buildContent(OVCustomBackgroundView& card) override;
    void setUpTexts() override;
    void layoutNotice() override;

private:
    std::shared_ptr<ui::TextField> notificationTitle_;
    std::shared_ptr<ui::TextField> notificationMessage_;
    std::shared_ptr<ui::TextField> secondNotificationMessage_;
    std::shared_ptr<ui::TextView> thirdNotificationMessageView_;
    std::shared_ptr<ui::TextField> fourthNotificationMessage_;
    std::shared_ptr<OVSmallStrokeButton> okButon_;
};
