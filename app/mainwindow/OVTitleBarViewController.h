#pragma once

#include "app/controls/OVPopOverWindowControllerDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVCustomBackgroundView;
class OVCustomPopOverWC;
class OVPreampGainVM;
class OVTextButton;
class OVTitleBarMenuButton;
class OVVerticalOnePixelLine;

namespace ui {
class Button;
class ImageView;
class TextField;
class View;
class Window;
} // namespace ui

// The strip across the top of the main window. On the main screen: the product image, the main-menu button with its
// new-tips indicator, the profile picker and the pre-amplifier control with its pop-over; while a page is shown
// (settings, about, feature tips) the page's title and a close button instead. The router switches it between these
// modes. Main thread only.
class OVTitleBarViewController : public OVTitleBarPanel, public OVPopOverWindowControllerDelegate {
public:
    static constexpr const char* kStoryboardName = "OVTitleBar";
    static constexpr const char* kViewedTipsVersionKey = "ViewedTipsVersion";
    static constexpr const char* kTipsDidRefreshNotification = "tipsDidRefreshNotification";
    static constexpr const char* kTipsSchemaViewStateUpdateNotification = "tipsSchemaViewStateUpdateNotification";
    static constexpr const char* kActionExecutedNotification = "OVActionExecutedNotification";
    static constexpr const char* kActionEventTypeKey = "OVActionEventType";
    static constexpr const char* kMenuToolTipIdentifier = "HamburgerToolTipItem";
    // The class (ui::ClassRegistry) whose controller fills the profile place: the preset browser registers it.
    static constexpr const char* kProfilesInfoClassName = "OVCustomProfilesInfoViewController";
    static constexpr int64_t kOrvoStateActionEvent = 14;
    static constexpr int64_t kHelpAnalyticsEvent = 19;
    static constexpr double kBarHeight = 50;
    static constexpr double kPreAmpPopOverWidth = 197;
    static constexpr double kPreAmpPopOverHeight = 52;
    static constexpr double kPreAmpPopOverLeftShift = 45;
    // How long after a pop-over closed a click on the pre-amp button still finds it "presented": the click that
    // closed it by taking the key window must not open it again.
    static constexpr double kPreAmpReopenGuard = 0.2;

    // Item tags of the main menu; a tag without an entry of its own opens the settings page.
    enum MenuTag : int {
        kSettingsTag = 0,
        kAboutTag = 2,
        kHelpTag = 3,
        kQuitTag = 4,
        kTipsTag = 7,
        kSurroundExtensionTag = 8,
        kUpgradeDriverTag = 11,
        kSignOutTag = 20,
    };
    // Posted by the account store whenever its accounts change (a sign-in, a sign-out).
    static constexpr const char* kAccountUpdateNotification = "LTAccountUpdateNotification";

    // The user's sign-out, which the account side provides at start-up (this folder sits below it): whether someone
    // is signed in now, and the start of the sign-out. The menu offers "Sign Out" only while both are set and
    // someone is signed in.
    struct SignOutEntry {
        std::function<bool()> isSignedIn;
        std::function<void()> signOut;
    };
    static void setSignOutEntry(SignOutEntry entry);
    // Close-button tags.
    static constexpr int kCloseTag = 2;
    static constexpr int kQuitCloseTag = 3;

    enum class Mode { Main, Page, Tips };

    OVTitleBarViewController();
    ~OVTitleBarViewController() override;

    // Registers the storyboard "OVTitleBar" whose initial controller is this class.
    static void registerStoryboard();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

    // Actions.
    void popUpMenuItemSelection(ui::ActionTarget* sender);
    void selectMenuItemWithTag(int tag);
    void closeSettingsUI(ui::ActionTarget* sender);
    void closeTipsUI(ui::ActionTarget* sender);
    void backButtonClick(ui::ActionTarget* sender);
    void didTapPreAmpButton(ui::ActionTarget* sender);
    void recordButtonAction(ui::ActionTarget* sender);
    void apply3DTestSettings(ui::ActionTarget* sender);

    // The main menu's life.
    void menuWillOpen();
    void menuDidClose();

    // Notification handlers.
    void tipsDidRefresh();
    void tipsSchemaViewStateUpdate();
    void actionEventWithNotification(const fnd::Value& userInfo);

    void popOverDidClose() override;

    // Page mode, the settings page (isSettings) or the about page, with its close button; forceClose makes it a
    // plain close button whatever the tag.
    void showPageMode(bool isSettings, int closeTag, bool forceClose);
    // Tips mode.
    void showFeatureTipsTitle();
    // The router's names for the modes: page 0 is the about page, every other the settings page.
    void showPageTitle(int64_t page, int64_t closeTag, bool forceClose) override {
        showPageMode(page != 0, static_cast<int>(closeTag), forceClose);
    }
    void showTipsTitle() override { showFeatureTipsTitle(); }
    void showMainTitle() override;
    ui::View* backButton() override;
    void updatePreAmpValueLabel();
    // "%@ dB" with at most one fraction digit.
    static std::string preAmpValueText(float gain);
    void showBackButton();
    void hideBackButton();

    Mode mode() const { return mode_; }
    bool isPreAmpPopOverPresented() const { return isPreAmpPopOverPresented_; }
    const std::shared_ptr<OVCustomPopOverWC>& preAmpPopOverWC() const { return preAmpPopOverWC_; }
    const std::shared_ptr<ui::ViewController>& preAmpPopOverVC() const { return preAmpPopOverVC_; }
    OVPreampGainVM& preampGainVM() { return *preampGainVM_; }

    // Outlets.
    std::shared_ptr<ui::ImageView> titleImageView;
    std::shared_ptr<OVCustomBackgroundView> customView;
    std::shared_ptr<OVTextButton> closeSettings;
    std::shared_ptr<ui::Button> backButtonView;
    std::shared_ptr<OVTextButton> closeTipsButton;
    std::shared_ptr<OVTitleBarMenuButton> popUpButton;
    std::shared_ptr<ui::TextField> titleLabel;
    std::shared_ptr<ui::Button> recordingButton;
    std::shared_ptr<ui::Button> test3DConfigButton;
    std::shared_ptr<ui::View> profilesContainerView;
    // The profile place's controller, made once from kProfilesInfoClassName when that class is registered, and its
    // view laid into profilesContainerView; without it the routing's profile picker view (an empty view) stays.
    std::shared_ptr<ui::ViewController> profilesInfoVC;
    std::shared_ptr<ui::View> profilesInfoView;
    std::shared_ptr<OVCustomBackgroundView> preAmpView;
    std::shared_ptr<ui::TextField> preAmpLable;
    std::shared_ptr<ui::TextField> preAmpValueLabel;
    std::shared_ptr<ui::Button> preAmpButton;
    std::shared_ptr<OVVerticalOnePixelLine> preAmpSeparator;

    // The images the menu button shows.
    static constexpr const char* kMenuImage = "more";
    static constexpr const char* kMenuIndicatorImage = "more_indicator";
    static constexpr const char* kMenuPressedImage = "more_pressed_state";
    // The menu button's current face, for the bar's owner and tests.
    std::string menuImageName() const;

private:
    void buildMenu();
    void setUpMainMenu();
    void setUpPreAmpControl();
    void updateMenuButtonImage();
    void updateSignOutItem();
    void setMenuImage(const char* name);
    void updateProfileAndPreAmpVisibility();
    void applyPreAmpAvailability();
    void update3DTestSwitch();
    void setCloseButtonTitle(int tag);
    void showMainMode();
    void showFeatureTips();
    void runHelp();
    int64_t viewedTipsVersion() const;
    void observeWhileOnScreen();
    void endObservations();

    Mode mode_ = Mode::Main;
    std::shared_ptr<ui::ViewController> preAmpPopOverVC_;
    std::shared_ptr<OVCustomPopOverWC> preAmpPopOverWC_;
    bool isPreAmpPopOverPresented_ = false;
    // Shared with the pre-amp pop-over while it is open.
    std::shared_ptr<OVPreampGainVM> preampGainVM_;
    std::string menuImageName_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
