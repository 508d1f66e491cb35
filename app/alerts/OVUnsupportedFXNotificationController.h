#pragma once

#include "app/alerts/OVNoticeWindowController.h"
#include "app/effects/OVEffectsNotice.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class LayoutConstraint;
} // namespace ui

// The notice that a chosen effect cannot work on this output, or that a surround-type effect was chosen: one message,
// "OK" and, in the surround-type variant, a "Do not show this again" box. The box decides whether the surround-type
// notice comes again, and only when it was shown; closing a notice without the box may switch the surround-type
// notice on where nothing was stored yet, never back on once the user turned it off. Main thread only.
class OVUnsupportedFXNotificationController : public OVNoticeWindowController, public OVEffectsNotice {
public:
    static constexpr const char* kNibName = "OVUnsupportedFXNotification";
    static constexpr const char* kShouldShowSurroundTypeFXNotificationKey = "ShouldShowSurroundTypeFXNotification";
    static constexpr const char* kSuppressTitleKey = "Do not show this again";
    static constexpr double kBoxMaximumLineHeight = 18.0;
    static constexpr float kStrongPriority = 750;
    static constexpr float kWeakPriority = 250;

    OVUnsupportedFXNotificationController();

    // The message's key; set before the window loads. None shows an empty message.
    void setInfoMessage(std::optional<std::string> key) { infoMessage_ = std::move(key); }
    const std::optional<std::string>& infoMessage() const { return infoMessage_; }
    void setShowSuppressionButton(bool shows) { showSuppressionButton_ = shows; }
    bool showSuppressionButton() const { return showSuppressionButton_; }

    void showNotice() override;
    void hideNotice() override;
    void closeButtonAction(ActionTarget* sender);

    ui::TextField* notificationMessage() const { return notificationMessage_.get(); }
    OVSmallStrokeButton* closeButton() const { return closeButton_.get(); }
    ui::Button* suppressButton() const { return suppressButton_.get(); }
    ui::LayoutConstraint* closeButtonMessageTop() const { return closeButtonMessageTop_.get(); }
    ui::LayoutConstraint* closeButtonCheckboxTop() const { return closeButtonCheckboxTop_.get(); }

protected:
    void buildContent(OVCustomBackgroundView& card) override;
    void setUpTexts() override;
    void layoutNotice() override;

private:
    void storeSuppressionChoice();

    std::optional<std::string> infoMessage_;
    bool showSuppressionButton_ = false;
    bool boxShown_ = false;
    std::shared_ptr<ui::TextField> notificationMessage_;
    std::shared_ptr<OVSmallStrokeButton> closeButton_;
    std::shared_ptr<ui::Button> suppressButton_;
    // Only their priorities are used: the OK button follows the box or the message, whichever anchor is stronger.
    std::shared_ptr<ui::LayoutConstraint> closeButtonMessageTop_;
    std::shared_ptr<ui::LayoutConstraint> closeButtonCheckboxTop_;
};
