/*
 * Builds the pop-over's view tree in code and keeps one of two tab controllers in the area right
 * of the device list. loadView places the holders and buttons, viewDidLoad colours them and makes
 * the device list, and viewDidAppear opens the tab the user defaults name. The stored value
 * decides which tab counts as open: a button press compares its tag with it, writes the new value,
 * drops the old controller and opens the other tab. The device list has to exist before the Type
 * tab opens, because the carousel takes it as its delegate.
 */
#include "app/devicespanels/OVHeadphoneProfileController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/core/OVViewUtilities.h"
#include "app/devicespanels/OVHeadphoneSettingsController.h"
#include "app/devicespanels/OVOutputDeviceHandlerVC.h"
#include "app/mainwindow/OVPanelStandIn.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextField.h"

#include <optional>

namespace {

constexpr const char* kTypeTitle = "Type";
constexpr const char* kBalanceTitle = "Balance";
constexpr const char* kSelectOutputDeviceTitle = "Select your output device";

// The scene: the device list down the left, the tabs and their content on the right.
constexpr double kListWidth = 160;
// The list ends at 2 + 160 = 162, so the content starts exactly where it stops; a change to
// kListWidth has to be carried over here.
constexpr double kContentX = 162;
constexpr double kContentHeight = 178;
// The title runs past the list's width; the tabs start right of it.
constexpr ui::Rect kTitleFrame{12, 188, 190, 20};
constexpr ui::Rect kListFrame{2, 4, kListWidth, 180};
// Reaches the panel's right edge, 724 - 210 = 514 wide, and its top, 182 + 32 = 214, which leaves
// a gap of 4 above the content's 178.
constexpr ui::Rect kTabContainerFrame{210, 182, OVHeadphoneProfileController::kWidth - 210, 32};
constexpr ui::Rect kTabBackgroundFrame{4, 3, 184, 26};
constexpr ui::Rect kTypeButtonFrame{2, 1, 90, 24};
// The buttons meet at 92 and end at 182, so 2 points stay free on either side within the
// background's 184.
constexpr ui::Rect kBalanceButtonFrame{92, 1, 90, 24};

// The key is the English text itself, so it is what shows when there is no main bundle.
std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

std::shared_ptr<OVCustomBackgroundView> addBackground(ui::View& parent, ui::Rect frame, uint32_t mask) {
    auto view = std::make_shared<OVCustomBackgroundView>(frame);
    view->setAutoresizingMask(mask);
    parent.addSubview(view);
    return view;
}

// Asking an unloaded controller for its view would load it only to remove it, hence the
// isViewLoaded test.
void removeTabView(ui::ViewController* controller) {
    if (controller && controller->isViewLoaded()) {
        controller->view()->removeFromSuperview();
    }
}

} // namespace

OVHeadphoneProfileController::OVHeadphoneProfileController() = default;

OVHeadphoneProfileController::~OVHeadphoneProfileController() {
    // The buttons are shared and can outlive the panel while still pointing at it. A target that
    // is no longer this panel is left alone.
    for (const auto& button : {headphoneProfileTypeButton, balanceButton}) {
        if (button && button->target() == this) {
            button->setTarget(nullptr);
        }
    }
}

void OVHeadphoneProfileController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVHeadphoneProfileController>();
        });
        storyboard.setInitialScene(kSceneIdentifier);
    });
    OVOutputDeviceHandlerVC::registerNib();
    OVHeadphoneSettingsController::registerNib();
    // A controller already registered under the name is kept, so this method can run again, or
    // after the balance settings have registered, without displacing it.
    if (!ui::ClassRegistry::isRegistered(kBalanceSettingsNibName)) {
        ui::ClassRegistry::registerClass(kBalanceSettingsNibName, [] {
            return std::make_shared<OVPanelStandIn<ui::ViewController>>(kBalanceSettingsNibName);
        });
    }
}

int64_t OVHeadphoneProfileController::storedTab() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // integerForKey reads 0 for a stored 0 and for a missing key alike, so the object is tested to
    // tell them apart.
    if (defaults->object(kOutputDeviceSettingTabTypeKey).isNull()) {
        defaults->setInteger(kOutputDeviceSettingTabTypeKey, kBalanceTab);
        return kBalanceTab;
    }
    return defaults->integerForKey(kOutputDeviceSettingTabTypeKey);
}

void OVHeadphoneProfileController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    constexpr uint32_t kFill = ui::View::kWidthSizable | ui::View::kHeightSizable;
    outputDeviceSettingsContainer = addBackground(*root, root->bounds(), kFill);
    auto& panel = *outputDeviceSettingsContainer;

    auto title = ui::TextField::labelWithString("");
    title->setFrame(kTitleFrame);
    title->setAutoresizingMask(ui::View::kMinYMargin);
    panel.addSubview(title);
    selectOutputDeviceLabel = title;
    outputDeviceHolderView = addBackground(panel, kListFrame, ui::View::kHeightSizable);

    const ui::Rect content{kContentX, 0, kWidth - kContentX, kContentHeight};
    // Both holders cover the same 562 by 178 area; the open methods show one and hide the other.
    headphoneHolderView = addBackground(panel, content, kFill);
    balanceHolderView = addBackground(panel, content, kFill);
    tabContainerView = addBackground(panel, kTabContainerFrame, ui::View::kMinYMargin | ui::View::kWidthSizable);
    // Stays hidden until viewDidAppear has opened a tab and styled the buttons.
    tabContainerView->setHidden(true);
    tabBackgroundView = addBackground(*tabContainerView, kTabBackgroundFrame, 0);

    auto makeTab = [this](ui::Rect frame, int tag) {
        auto button = std::make_shared<OVCustomButton>(frame);
        button->setBordered(false);
        // Both buttons share one action, which tells them apart by this tag: 1 for Type, 0 for
        // Balance.
        button->setTag(tag);
        button->setTarget(this);
        button->setAction(
            ui::Action("switchToOutputDeviceTab:", &OVHeadphoneProfileController::switchToOutputDeviceTab));
        tabBackgroundView->addSubview(button);
        return button;
    };
    headphoneProfileTypeButton = makeTab(kTypeButtonFrame, static_cast<int>(kTypeTab));
    balanceButton = makeTab(kBalanceButtonFrame, static_cast<int>(kBalanceTab));
    setView(root);
}

void OVHeadphoneProfileController::viewDidLoad() {
    OVHeadphoneProfilePanel::viewDidLoad();
    applyAppearance();
    // Made even when there is no holder to show it in, since openTypeTab hands it to the carousel.
    outputDeviceVC_ = std::make_shared<OVOutputDeviceHandlerVC>();
    if (outputDeviceHolderView) {
        outputDeviceHolderView->addSubview(outputDeviceVC_->view());
        pinContentViewEdges(*outputDeviceVC_->view());
    }
}

void OVHeadphoneProfileController::applyAppearance() {
    for (const auto& background : {outputDeviceSettingsContainer, balanceHolderView, tabContainerView}) {
        if (background) {
            background->setBackgroundColor(kPanelBackground);
            background->setNeedsDisplay(true);
        }
    }
    if (tabBackgroundView) {
        tabBackgroundView->setBackgroundColor(kTabBackground);
        tabBackgroundView->setUseCorneredLayer(true);
        tabBackgroundView->setCornerRadius(kTabCornerRadius);
        tabBackgroundView->setNeedsDisplay(true);
    }
    for (const auto& button : {headphoneProfileTypeButton, balanceButton}) {
        if (button) {
            button->setCornerRadius(kTabCornerRadius);
        }
    }
    // This reads the stored tab, so a missing key is already written as 0 here, before a tab
    // opens.
    restyleTabButtons();
    if (selectOutputDeviceLabel) {
        const std::string text = localized(kSelectOutputDeviceTitle);
        selectOutputDeviceLabel->setFont(OVFont::defaultLightFontWithSize(kTitleFontSize));
        selectOutputDeviceLabel->setTextColor(kTitleColor);
        selectOutputDeviceLabel->setStringValue(text);
        selectOutputDeviceLabel->setToolTip(text);
    }
}

void OVHeadphoneProfileController::viewDidAppear() {
    OVHeadphoneProfilePanel::viewDidAppear();
    // Every value but 0 counts as Type, so a stored 5 would open the carousel. When the panel
    // appears a second time, the open method finds its controller and returns at once.
    if (storedTab() != kBalanceTab) {
        openTypeTab();
    } else {
        openBalanceTab();
    }
    restyleTabButtons();
    if (tabContainerView) {
        tabContainerView->setHidden(false);
    }
}

void OVHeadphoneProfileController::switchToOutputDeviceTab(ui::ActionTarget* sender) {
    auto* button = dynamic_cast<ui::Control*>(sender);
    if (!button) {
        return;
    }
    // Read once, before the writes below, so both conditions judge the tab that was open at the
    // press. With Type pressed and 0 stored, 1 is written, the balance view and its controller go,
    // and a new carousel opens. With Type pressed and 1 stored, neither branch runs.
    const int64_t stored = storedTab();
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (button->tag() != 0 && stored == kBalanceTab) {
        defaults->setInteger(kOutputDeviceSettingTabTypeKey, kTypeTab);
        // The holder keeps its own reference to the view, so letting go of the controller alone
        // would leave the view in place.
        removeTabView(balanceSettingsVC_.get());
        balanceSettingsVC_.reset();
        openTypeTab();
    } else if (button->tag() == 0 && stored != kBalanceTab) {
        defaults->setInteger(kOutputDeviceSettingTabTypeKey, kBalanceTab);
        removeTabView(headPhoneSettingsVC_.get());
        headPhoneSettingsVC_.reset();
        openBalanceTab();
    }
    // Has to come after the write, because it reads the stored tab again.
    restyleTabButtons();
}

void OVHeadphoneProfileController::openTypeTab() {
    // An existing controller means the tab is already set up. The switch resets this pointer on
    // leaving, which is why a return builds a new carousel.
    if (headPhoneSettingsVC_) {
        return;
    }
    headPhoneSettingsVC_ = std::make_shared<OVHeadphoneSettingsController>();
    // Set before the view is placed, so that the carousel can ask the list about a virtual output
    // as soon as it appears.
    headPhoneSettingsVC_->delegate = outputDeviceVC_;
    if (!headphoneHolderView || !balanceHolderView) {
        return;
    }
    headphoneHolderView->setHidden(false);
    balanceHolderView->setHidden(true);
    headphoneHolderView->addSubview(headPhoneSettingsVC_->view());
    pinContentViewEdges(*headPhoneSettingsVC_->view());
}

void OVHeadphoneProfileController::openBalanceTab() {
    if (balanceSettingsVC_) {
        return;
    }
    balanceSettingsVC_ = ui::ClassRegistry::make<ui::ViewController>(kBalanceSettingsNibName);
    // If nothing was made, the holders keep their state and the pointer stays null, so the next
    // call tries again.
    if (!balanceSettingsVC_ || !headphoneHolderView || !balanceHolderView) {
        return;
    }
    balanceHolderView->setHidden(false);
    headphoneHolderView->setHidden(true);
    balanceHolderView->addSubview(balanceSettingsVC_->view());
    pinContentViewEdges(*balanceSettingsVC_->view());
}

void OVHeadphoneProfileController::restyleTabButtons() {
    const int64_t stored = storedTab();
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    auto style = [&](OVCustomButton* button, const char* title, bool chosen) {
        if (!button) {
            return;
        }
        ui::TextAttributes attributes;
        attributes.font = OVFont::defaultLightFontWithSize(kTitleFontSize);
        attributes.foregroundColor = chosen ? kChosenTabTitle : kOtherTabTitle;
        attributes.paragraphStyle = centred;
        // No fill rather than a clear one: the button fills by copying, and clear would cut a hole to the desktop.
        button->setBackgroundColor(chosen ? std::optional<ui::Color>(kChosenTabBackground) : std::nullopt);
        button->setAttributedTitle(ui::AttributedString(localized(title), attributes));
        button->setNeedsDisplay(true);
    };
    // The two conditions are opposites, so exactly one button is styled as chosen whatever number
    // is stored.
    style(headphoneProfileTypeButton.get(), kTypeTitle, stored != kBalanceTab);
    style(balanceButton.get(), kBalanceTitle, stored == kBalanceTab);
}
