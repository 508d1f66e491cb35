/*
 * Ties a notice's content to its owner: the overridden hooks supply views, texts and layout to the
 * base window controller, while a weak delegate carries the user's choice and the end of the
 * notice back. It is meant for a single showing, since the fade flag is set once and stays set.
 */
#pragma once

#include "app/alerts/OVEffectInterruptNotificationDelegate.h"
#include "app/alerts/OVNoticeWindowController.h"

#include <memory>

namespace ui {
class Button;
}

// The notice that another application has interrupted the effects: a title, a message and the buttons "More Info"
// (opens the article), "Don't show again" and "OK". Every button closes it with a half-second fade.
class OVEffectInterruptNotificationController : public OVNoticeWindowController {
public:
    static constexpr const char* kNibName = "OVEffectInterruptNotification";
    // The title and message constants are keys looked up through localized, not the wording shown.
    static constexpr const char* kTitleKey = "Did Interrupt Effect Alert Title";
    static constexpr const char* kMessageKey = "Did Interrupt Effect Alert Message";
    // Tags must differ from each other and from 0, which buttonClickAction uses for a missing
    // sender.
    static constexpr int kMoreInfoTag = 1;
    static constexpr int kSuppressTag = 2;
    static constexpr double kFadeDuration = 0.5;

    OVEffectInterruptNotificationController();

    void setDelegate(std::weak_ptr<OVEffectInterruptNotificationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void hideNotice() override;
    void buttonClickAction(ui::Button* sender);

    ui::TextField* titleLabel() const { return titleLabel_.get(); }
    ui::TextField* descriptionLabel() const { return descriptionLabel_.get(); }
    OVSmallStrokeButton* moreInfoButton() const { return moreInfoButton_.get(); }
    OVSmallStrokeButton* suppressButton() const { return suppressButton_.get(); }
    OVSmallStrokeButton* okButton() const { return okButton_.get(); }

protected:
    void buildContent(OVCustomBackgroundView& card) override;
    void setUpTexts() override;
    void layoutNotice() override;

private:
    std::shared_ptr<ui::TextField> titleLabel_;
    std::shared_ptr<ui::TextField> descriptionLabel_;
    std::shared_ptr<OVSmallStrokeButton> moreInfoButton_;
    std::shared_ptr<OVSmallStrokeButton> suppressButton_;
    std::shared_ptr<OVSmallStrokeButton> okButton_;
    // Weak because the owner holds this notice by shared_ptr; a strong reference back would keep
    // both alive.
    std::weak_ptr<OVEffectInterruptNotificationDelegate> delegate_;
    bool fading_ = false;
};
