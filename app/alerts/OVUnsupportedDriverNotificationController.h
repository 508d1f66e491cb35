#pragma once

#include "app/alerts/OVNoticeWindowController.h"

#include <memory>
#include <string>

// The notice that the active output refuses to become the system's default output, so the sound cannot be routed
// through the product: a title, a message and "OK". Its owner keeps it until OK, when the owner's closing step drops
// it. The tap-playthrough silence notice repeats this window with texts of its own. Main thread only.
class OVUnsupportedDriverNotificationController : public OVNoticeWindowController {
public:
    static constexpr const char* kNibName = "OVUnsupportedDriverNotification";
    static constexpr const char* kTitleKey = "Unsupported Driver Switch Notification Title";
    static constexpr const char* kMessageKey = "Unsupported Driver Switch Notification Message";
    static constexpr const char* kMoreInfoShownKey = "DriverSwitchMoreInfoShown";

    OVUnsupportedDriverNotificationController();

    virtual void okButtonAction(ActionTarget* sender);

    ui::TextField* notificationTitle() const { return notificationTitle_.get(); }
    ui::TextField* NotificationMessage() const { return notificationMessage_.get(); }
    OVSmallStrokeButton* okButon() const { return okButon_.get(); }

protected:
    OVUnsupportedDriverNotificationController(std::string nibName, std::string titleKey, std::string messageKey);

    void buildContent(OVCustomBackgroundView& card) override;
    void setUpTexts() override;
    void layoutNotice() override;

private:
    std::string titleKey_;
    std::string messageKey_;
    std::shared_ptr<ui::TextField> notificationTitle_;
    std::shared_ptr<ui::TextField> notificationMessage_;
    std::shared_ptr<OVSmallStrokeButton> okButon_;
};
