#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>

class OVCustomBackgroundView;
class OVCustomButton;
class OVHeadphoneSettingsController;
class OVOutputDeviceHandlerVC;

namespace ui {
class ActionTarget;
class TextField;
class ViewController;
} // namespace ui

// The headphone pop-over's content (storyboard "OVHeadphoneProfile", which replaces the main window's stand-in): the
// output-device list on the left and two tabs on the right, Type (the headphone carousel) and Balance (the
// controller the nib "OVBalanceSettingsView" makes). The open tab is stored under "OutputDeviceSettingTabType" (1
// Type, 0 Balance; missing reads as 0 and is written so). One tab controller exists at a time; the list lives as
// long as the panel. The router makes a new panel for each pop-over. Main thread only.
//
// The Balance tab's controller is made by name through ui::ClassRegistry ("OVBalanceSettingsView"): the balance
// settings register their controller under that name; until they do, a named stand-in holds the place.
class OVHeadphoneProfileController : public OVHeadphoneProfilePanel {
public:
    static constexpr const char* kStoryboardName = "OVHeadphoneProfile";
    static constexpr const char* kSceneIdentifier = "OVHeadphoneProfileController";
    static constexpr const char* kBalanceSettingsNibName = "OVBalanceSettingsView";
    static constexpr const char* kOutputDeviceSettingTabTypeKey = "OutputDeviceSettingTabType";
    static constexpr int64_t kTypeTab = 1;
    static constexpr int64_t kBalanceTab = 0;
    static constexpr double kWidth = 724;
    static constexpr double kHeight = 214;
    static constexpr ui::Color kPanelBackground = ui::Color::rgb(0.10546875, 0.11328125, 0.125, 1.0);
    static constexpr ui::Color kTabBackground = ui::Color::rgb(0.2109375, 0.21484375, 0.23046875, 1.0);
    static constexpr ui::Color kChosenTabBackground = ui::Color::rgb(0.58984375, 0.58984375, 0.58984375, 1.0);
    static constexpr ui::Color kChosenTabTitle = ui::Color::rgb(0.1171875, 0.1171875, 0.1171875, 1.0);
    static constexpr ui::Color kOtherTabTitle = ui::Color::rgb(0.83984375, 0.83984375, 0.84375, 1.0);
    static constexpr ui::Color kTitleColor = ui::Color::rgb(0.25, 0.53515625, 0.99609375, 1.0);
    static constexpr double kTabCornerRadius = 5;
    static constexpr double kTitleFontSize = 15;

    OVHeadphoneProfileController();
    ~OVHeadphoneProfileController() override;

    // Registers the storyboard with its one scene and everything the pop-over makes by name: the device list's nib,
    // the carousel's and its tile's nibs, and the Balance stand-in while no controller has that name. Replaces the
    // main window's stand-in whichever start-up call runs first.
    static void registerStoryboard();

    // Outlets, set by the scene.
    std::shared_ptr<OVCustomBackgroundView> outputDeviceSettingsContainer;
    std::shared_ptr<OVCustomBackgroundView> headphoneHolderView;
    std::shared_ptr<OVCustomBackgroundView> balanceHolderView;
    std::shared_ptr<OVCustomBackgroundView> outputDeviceHolderView;
    std::shared_ptr<OVCustomBackgroundView> tabContainerView;
    std::shared_ptr<OVCustomButton> headphoneProfileTypeButton;
    std::shared_ptr<OVCustomButton> balanceButton;
    std::shared_ptr<OVCustomBackgroundView> tabBackgroundView;
    std::shared_ptr<ui::TextField> selectOutputDeviceLabel;

    const std::shared_ptr<OVHeadphoneSettingsController>& headPhoneSettingsVC() const { return headPhoneSettingsVC_; }
    const std::shared_ptr<OVOutputDeviceHandlerVC>& outputDeviceVC() const { return outputDeviceVC_; }
    const std::shared_ptr<ui::ViewController>& balanceSettingsVC() const { return balanceSettingsVC_; }

    // The stored tab; writes 0 when the key is missing.
    static int64_t storedTab();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;

    // The tab buttons' action.
    void switchToOutputDeviceTab(ui::ActionTarget* sender);

private:
    void applyAppearance();
    void openTypeTab();
    void openBalanceTab();
    void restyleTabButtons();

    std::shared_ptr<OVHeadphoneSettingsController> headPhoneSettingsVC_;
    std::shared_ptr<OVOutputDeviceHandlerVC> outputDeviceVC_;
    std::shared_ptr<ui::ViewController> balanceSettingsVC_;
};
