#pragma once

#include "app/alerts/OVNoticeWindowController.h"
#include "app/effects/OVEffectsNotice.h"

#include <functional>
#include <memory>

namespace ui {
class Button;
} // namespace ui

// The one-time offer, slid in at the top right of the main window's display, to switch 3D surround between its
// stereo and spatial types by itself whenever the captured content changes between stereo and 5.1. "Enable
// auto-switch" first asks the owner to turn automatic switching on; either button then fades the notice out,
// orders it out and tells the owner once that it is gone, and the owner stores that the offer was answered. The
// check box of the interface stays hidden and off. Main thread only.
class OVSurroundTypeSwitchNotificationController : public OVNoticeWindowController, public OVEffectsNotice {
public:
    static constexpr const char* kNibName = "OVSurroundTypeSwitchNotificationController";
    static constexpr const char* kTitleKey = "SurroundType AutoSwitch Notification Title";
    static constexpr const char* kMessageKey = "SurroundType Spatial AutoSwitch Notification Message";
    static constexpr const char* kOkTitleKey = "Enable auto-switch";
    static constexpr const char* kCloseTitleKey = "Not now";
    static constexpr const char* kCheckboxTitleKey = "Always switch the surround type automatically";
    static constexpr const char* kMoreInfoShownKey = "DriverSwitchMoreInfoShown";

    // `toggleAutoSwitch` runs on "Enable auto-switch" before the notice goes; `dismiss` once it has gone, whichever
    // button closed it. Either may be empty.
    OVSurroundTypeSwitchNotificationController(std::function<void()> toggleAutoSwitch, std::function<void()> dismiss);

    // What the effects environment's surround-type offer entry makes: the notice, not shown yet.
    static std::shared_ptr<OVEffectsNotice> makeSurroundTypeSwitchOffer(std::function<void()> toggleAutoSwitch,
                                                                        std::function<void()> dismiss);

    void showNotice() override;
    void hideNotice() override;
    void okButtonAction(ActionTarget* sender);
    void closeButtonAction(ActionTarget* sender);

    ui::TextField* notificationTitle() const { return notificationTitle_.get(); }
    ui::TextField* NotificationMessage() const { return notificationMessage_.get(); }
    OVSmallStrokeButton* okButon() const { return okButon_.get(); }
    OVSmallStrokeButton* closeButon() const { return closeButon_.get(); }
    ui::Button* enabaleAutoSwitchCheckbox() const { return enabaleAutoSwitchCheckbox_.get(); }

protected:
    void buildContent(OVCustomBackgroundView& card) override;
    void setUpTexts() override;
    void layoutNotice() override;

private:
    std::function<void()> toggleAutoSwitch_;
    std::shared_ptr<ui::TextField> notificationTitle_;
    std::shared_ptr<ui::TextField> notificationMessage_;
    std::shared_ptr<OVSmallStrokeButton> okButon_;
    std::shared_ptr<OVSmallStrokeButton> closeButon_;
    std::shared_ptr<ui::Button> enabaleAutoSwitchCheckbox_;
};
