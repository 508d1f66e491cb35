/*
 * Builds a panel with a round power button and a label under it, and turns a click on the button
 * into a request to switch the effects off. The stored power state decides whether both start
 * visible; after that this class doesn't touch their visibility. A click runs the state change
 * first and, if that succeeds, passes the new look on to the shared content routing. The accessors
 * load the view on demand, so callers may ask for either control at any time.
 */
#include "app/mainwindow/OVVolumeBoostStandIn.h"

#include "app/controls/OVCustomButton.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/mainwindow/OVMainContentRouting.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"

namespace {

// The panel's first size; the button keeps its distance from the top as the panel grows to its container.
constexpr ui::Rect kPanelFrame{0, 0, 300, 557};
constexpr double kButtonSize = 50;
constexpr double kButtonTop = 35;
constexpr ui::Color kWhiteText = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kPowerBlue = ui::Color::rgb(0.32421875, 0.61328125, 0.9140625);

// Without a main bundle the key itself serves as the text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, "") : std::string(key);
}

} // namespace

OVVolumeBoostStandIn::~OVVolumeBoostStandIn() = default;

void OVVolumeBoostStandIn::loadView() {
    // The base class must load first: the code below adds its controls to the view that this
    // creates.
    OVPanelStandIn<OVVolumeBoostPanel>::loadView();
    ui::View* panel = view().get();
    panel->setFrame(kPanelFrame);

    // Y counts from the bottom here: 557 - 35 - 50 = 472, and the centred button starts at x =
    // 125.
    const double buttonY = kPanelFrame.size.height - kButtonTop - kButtonSize;
    orvoButton_ = std::make_shared<OVCustomButton>(
        ui::Rect{(kPanelFrame.size.width - kButtonSize) / 2, buttonY, kButtonSize, kButtonSize});
    orvoButton_->setBackgroundColor(kPowerBlue);
    orvoButton_->setCornerRadius(kButtonSize / 2);
    orvoButton_->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin);
    orvoButton_->setTarget(this);
    orvoButton_->setAction(ui::Action("orvoButtonAction:", &OVVolumeBoostStandIn::orvoButtonAction));
    panel->addSubview(orvoButton_);

    orvoOnLabel_ = ui::TextField::labelWithString(localized("Orvo ON"));
    orvoOnLabel_->setFont(ui::Font::systemFont(12));
    orvoOnLabel_->setTextColor(kWhiteText);
    orvoOnLabel_->setAlignment(ui::TextAlignment::Center);
    // Sits below the button: it spans y 450 to 466, which leaves a gap of 6 points.
    orvoOnLabel_->setFrame({(kPanelFrame.size.width - 100) / 2, buttonY - 22, 100, 16});
    orvoOnLabel_->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin);
    panel->addSubview(orvoOnLabel_);

    // The look follows the stored power state until the router switches it.
    const bool on = fnd::UserDefaults::standardUserDefaults()->boolForKey(OVOrvoStateChangeAction::kOrvoStateKey);
    orvoButton_->setHidden(!on);
    orvoOnLabel_->setHidden(!on);
}

ui::View* OVVolumeBoostStandIn::orvoButton() {
    loadViewIfNeeded();
    return orvoButton_.get();
}

ui::View* OVVolumeBoostStandIn::orvoOnLabel() {
    loadViewIfNeeded();
    return orvoOnLabel_.get();
}

void OVVolumeBoostStandIn::orvoButtonAction(ui::ActionTarget*) {
    OVOrvoStateChangeAction action(false);
    // A failed switch leaves the look as it was, so the window doesn't show effects as off while
    // they are still on.
    if (action.executeAction()) {
        OVMainContentRouting::shared().applyEffectsOffLook();
    }
}
