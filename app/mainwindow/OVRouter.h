#pragma once

#include "app/core/OVRouterBase.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/mainwindow/OVActiveScreen.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVPlayBackSession.h"
#include "app/mainwindow/OVRemoteTutorialDelegate.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/mainwindow/OVSessionStateReport.h"

#include "platform/audio/hal/Types.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Rect.h"
#include "platform/ui/WindowController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class StatusBar;
class View;
class Window;
} // namespace ui

class OVMainWindowController;
class OVOnScreenTutorialController;
class OVStatusItemController;
class OVCustomPopOverWC;
class OVPopOverWindowControllerDelegate;

// One analytics report: its keys in the order they are sent, with their values.
using OVSessionReport = OVSessionStateReport::Report;

// The program's window and page router: it owns the main window controller, the panels laid into the main window, the
// status item and the secondary windows, records the screen the main window shows (one level of history), runs the
// launch steps of the audio side and reacts to output-device switches. One per process, installed as the core's
// router (setShared) by OVMainWindowStartup. Main thread only; notifications it observes are handled on the main
// queue whichever thread posts them.
class OVRouter : public OVRouterBase,
                 public OVRemoteTutorialDelegate,
                 public std::enable_shared_from_this<OVRouter> {
public:
    static constexpr const char* kBrowserState = "BrowserState";
    static constexpr const char* kSelectedCollectionIdentifier = "ASelectedCollectionIdentifier";
    static constexpr const char* kVisibilityOfDock = "ovVisibilityOfDock";
    static constexpr const char* kDockAlertHandler = "ovkDockAlertHandler";
    static constexpr const char* kHearAppAlertKey = "ovHearAppAlertKey";
    static constexpr const char* kDeviceUpdateNotification = "DeviceUpdateNotificationv2";
    static constexpr const char* kMusicPlayerActiveItemIden = "MusicPlayerActiveItemIden";
    static constexpr const char* kRadioStationAlertShown = "kRadioStationAlertShown";
    static constexpr const char* kInstallationCompleted = "InstallationCompleted";
    static constexpr const char* kRadioOrvoState = "kRadioOrvoState";
    static constexpr const char* kDeviceInstallationSuceeded = "DeviceInstallationSuceeded";
    static constexpr const char* kOutsideDriverPath = "/Library/Audio/Plug-Ins/HAL/Hear.plugin";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr double kBrowserHeight = 577.0;
    // The player strip: the panel 64 high, 27 in from both sides of its container and 15 above its bottom. The
    // container holds that margin too, so it is the panel's height and 15 while the browser is closed.
    static constexpr double kPlayerHeight = 64.0;
    static constexpr double kPlayerBottomInset = 15.0;
    static constexpr double kTitleBarHeight = 50.0;
    static constexpr double kDockPolicyDelay = 0.6;
    static constexpr double kGenieDuration = 0.5;
    static constexpr double kCrossFadeDuration = 0.3;
    static constexpr double kOutsideDriverCheckDelay = 9.0;
    static constexpr double kOutsideDriverAlertDelay = 1.0;
    // Analytics events.
    static constexpr int64_t kMainWindowClosedEvent = 0;
    static constexpr int64_t kStatusWindowSessionClosedEvent = 1;
    static constexpr int64_t kSettingsEvent = 5;
    static constexpr int64_t kAboutEvent = 18;
    // The event list has no fixed number for the 3D surround report; it follows the last known one.
    static constexpr int64_t kThreeDSettingsClosedEvent = 49;

    // The audio side as the router reads it; each empty entry reads the real device manager or director.
    struct AudioSide {
        std::function<OVDeviceAccessState()> accessState;
        // Asks for audio-input access; the completion runs on the main queue, YES when refused.
        std::function<void(std::function<void(bool denied)>)> requestAccess;
        std::function<hal::ObjectID()> activeDeviceId;
        // The system-wide player's verdict on a device (0 usable … 3 a switch not allowed); none without a player.
        std::function<std::optional<int64_t>(hal::ObjectID)> outputDeviceState;
        std::function<hal::ObjectID()> defaultOutputDevice;
        std::function<hal::ObjectID()> virtualDeviceId;
        std::function<bool(hal::ObjectID)> isVirtualOutputDevice;
        std::function<bool()> isSystemWideEnabled;
    };

    // Runs the close animation of a window into a rectangle of the screen, then the completion, exactly once.
    using CloseAnimation = std::function<void(const std::shared_ptr<ui::Window>& window, ui::Rect destination,
                                              double duration, std::function<void()> completion)>;

    OVRouter();
    ~OVRouter() override;

    // Makes a router and installs it as the core's router.
    static std::shared_ptr<OVRouter> install();
    // The installed router; one is made and installed when none is.
    static OVRouter& sharedRouter();

    // Seams (tests, the program's wiring).
    void setAudioSide(AudioSide side) { audioSide_ = std::move(side); }
    void setCloseAnimation(CloseAnimation animation) { closeAnimation_ = std::move(animation); }
    // Where the outside audio-enhancement driver is looked for.
    void setOutsideDriverPath(std::string path) { outsideDriverPath_ = std::move(path); }
    // The status bar the status item goes into (the system's when none is set).
    void setStatusBar(ui::StatusBar* bar) { statusBar_ = bar; }
    // Where the reports read the product's state.
    void setSessionSources(OVSessionStateReport::Sources sources) { sessionSources_ = std::move(sources); }

    // ---- Screens.
    OVActiveScreen activeScreen() const { return activeScreen_; }
    OVActiveScreen previousScreen() const { return previousScreen_; }
    void setActiveScreen(OVActiveScreen screen) { activeScreen_ = screen; }
    void setPreviousScreen(OVActiveScreen screen) { previousScreen_ = screen; }
    // Saves the current screen as the previous one, then enters `screen`.
    void enterScreen(OVActiveScreen screen);
    // Back to the previous screen (the previous one stays).
    void leaveScreen();

    // ---- Controllers (empty until made).
    const std::shared_ptr<OVMainWindowController>& mainWindowController() const { return mainWindowController_; }
    const std::shared_ptr<OVVolumeBoostPanel>& volumeBoostViewController() const { return volumeBoostViewController_; }
    const std::shared_ptr<OVEffectsPanel>& effectsViewController() const { return effectsViewController_; }
    const std::shared_ptr<OVEqualizerPanel>& equalizerViewController() const { return equalizerViewController_; }
    const std::shared_ptr<OVPlayerPanel>& playerViewController() const { return playerViewController_; }
    const std::shared_ptr<OVTitleBarPanel>& titleBarViewController() const { return titleBarViewController_; }
    const std::shared_ptr<OVThreeDSurroundPanel>& threeDSurroundController() const { return threeDSurroundController_; }
    const std::shared_ptr<OVBrowserPanel>& browserViewController() const { return browserViewController_; }
    const std::shared_ptr<OVStatusItemController>& statusItemController() const { return statusItemController_; }
    const std::shared_ptr<OVPagePanel>& otherSettingController() const { return otherSettingController_; }
    const std::shared_ptr<OVPagePanel>& registerSettingController() const { return registerSettingController_; }
    const std::shared_ptr<OVPagePanel>& appStoreSettingController() const { return appStoreSettingController_; }
    const std::shared_ptr<OVPagePanel>& privacyController() const { return privacyController_; }
    const std::shared_ptr<OVPagePanel>& featureTipsViewController() const { return featureTipsViewController_; }
    const std::shared_ptr<ui::WindowController>& featureTipsDescriptionWindowController() const {
        return featureTipsDescriptionWindowController_;
    }
    const std::shared_ptr<OVSurroundExtensionPanel>& surroundExtensionCommunicationWC() const {
        return surroundExtensionPanel_;
    }
    const std::shared_ptr<ui::WindowController>& productPromotionController() const {
        return productPromotionController_;
    }
    const std::shared_ptr<OVHeadphoneProfilePanel>& headPhoneProfileVC() const { return headPhoneProfileVC_; }
    const std::shared_ptr<OVCustomPopOverWC>& headphonePopOverWC() const { return headphonePopOverWC_; }
    const std::shared_ptr<OVDeviceNotice>& ovNotificationWC() const { return ovNotificationWC_; }
    const std::shared_ptr<OVPermissionNotice>& devicePermissionUIController() const {
        return devicePermissionUIController_;
    }
    const std::shared_ptr<OVUnsupportedDriverNotice>& unsupportedDriverNotification() const {
        return unsupportedDriverNotification_;
    }
    // The 3D test configuration last given to the system player; null when cleared.
    const fnd::Value& testConfigInfo() const { return testConfigInfo_; }
    // The update controller, made on first read.
    const std::shared_ptr<ui::ActionTarget>& updateController();
    // The music player's view model ("OVPlayerVM"), made on first use.
    OVPlayerControl& playerControl();

    // The on-screen tutorial on show, or none. A panel that shows a tutorial dismisses the one here and puts its own
    // in its place: replaceOnScreenTutor does both and answers the new one.
    const std::shared_ptr<OVOnScreenTutorialController>& onScreenTutor() const { return onScreenTutor_; }
    void setOnScreenTutor(std::shared_ptr<OVOnScreenTutorialController> tutor) { onScreenTutor_ = std::move(tutor); }
    OVOnScreenTutorialController& replaceOnScreenTutor();

    bool isLibraryScreenOpen() const { return isLibraryScreenOpen_; }
    bool isShowingImportAlert() const { return isShowingImportAlert_; }
    void setIsShowingImportAlert(bool showing) { isShowingImportAlert_ = showing; }
    void setIsHeadphoneUIPresented(bool presented) { isHeadphoneUIPresented_ = presented; }

    // ---- The main window.
    void showMainWindow() override;
    // Shows the main window with only the title bar and the player made where missing.
    void displayMainWindow();
    // The content controller; makes the main window controller first when there is none.
    OVMainContent* ov_mainViewController();
    bool isMainWindowVisible() const override;
    std::shared_ptr<ui::Window> getAppWindow() const;
    bool hasOverlayWindow() const override;
    bool isBrowserVisible() const override { return browserViewController_ != nullptr; }
    bool isHeadphoneUIPresented() const override { return isHeadphoneUIPresented_; }
    bool isSettingsShown() const override { return activeScreen_ == OVActiveScreen::eSettingScreen; }
    bool isAboutPageOpen() const override {
        return registerSettingController_ != nullptr || appStoreSettingController_ != nullptr;
    }
    bool isThreeDScreenActive() const override { return activeScreen_ == OVActiveScreen::eThreeDScreen; }
    // The close sequence: pop-overs, panels' timers and observers, the genie, the session report.
    void closeAuxiliaryWindows() override;
    // Asks the keep-on-Dock question once and applies it; always YES.
    bool confirmDockVisibilityOnClose();
    bool applyDockVisibility();
    void animateMainWindowIntoStatusItem();
    void releaseMainWindow();

    // ---- Panels.
    void showVolumeBoostPanel();
    void loadVolumeBoostPanel();
    void loadEffectsPanel();
    void loadEqualizerPanel();
    void loadPlayerPanel();
    // Lays the player panel into its container as the strip above says.
    static void layPlayerPanel(ui::View& player, ui::View& container);
    void loadTitleBar();
    // Pins a page view into `container` below the title bar.
    void embedInMainContent(ui::View& view, ui::View& container);
    void showBackButton() { setBackButtonHidden(false); }
    void hideBackButton() { setBackButtonHidden(true); }
    void setBackButtonHidden(bool hidden);
    void backButtonAction() {}

    // ---- Effects on and off, 3D surround.
    void showEffectsOnState();
    void showEffectsOffState();
    // The older names of the two looks, which the effects panels call: they are named after the covers, so hiding
    // the "main panels" cover is the effects-on look.
    void hideMainPanels() { showEffectsOnState(); }
    void showMainPanels() { showEffectsOffState(); }
    void showThreeDSurroundPanel() override;
    void hideThreeDSurroundPanel();
    void trackThreeDSettingsClosed();

    // ---- Library browser.
    void openBrowser(bool animated, const std::optional<OVMediaItemRef>& item);
    void closeBrowser(bool animated, std::function<void()> completion);
    void toggleBrowser() override { toggleBrowser(true); }
    // The menu's key reaches no view, so the command goes to the open browser whatever has the focus.
    void addNewPlaylist() override {
        if (browserViewController_) {
            browserViewController_->addNewPlaylist();
        }
    }
    void showLocalSection() override {
        if (browserViewController_) {
            browserViewController_->showLocalSection();
        }
    }
    void toggleBrowser(bool animated);
    void openLibraryBrowser(bool animated, const std::optional<OVMediaItemRef>& item);
    void showLibraryCollection(bool animated, const std::string& identifier, int16_t type,
                               const std::optional<OVMediaItemRef>& item);
    void showAllSongs(bool animated, const std::string& identifier);
    void libraryBrowserDidClose();
    void removeLibraryBrowser();

    // ---- Launch.
    void prepareLaunch() override { startAudioAfterAccessCheck(); }
    void startAudioAfterAccessCheck();
    void startAudioServices();
    bool hasStatusItemController() const override { return statusItemController_ != nullptr; }
    void showDeviceUpdateNotice() override { handleOutputDeviceSwitch(nullptr); }
    // Decides whether the output-device notice is due; `notification` is null at the end of launch.
    void handleOutputDeviceSwitch(const fnd::NotificationCenter::Notification* notification);
    // The permission window, made once and shown again on later needs; the flag picks its texts when it is made.
    void showPermissionNotice(bool deniedFromAlert);
    // The permission window tells from inside its own close; it goes once that has returned.
    void ovHandlePostCloseDeviceAccessDeinedAlert();
    // Whether system-wide processing can run, through the audio side.
    OVDeviceAccessState deviceAccessState() const;
    // Shows the unsupported-driver notice, letting an earlier one go; `closed` runs once it closes, after which
    // the notice is let go.
    void showUnsupportedDriverNotice(std::function<void()> closed);
    // Gives the system player the 3D test configuration ("identify_source" = identifySource); none clears it.
    void setTestConfigInfo(std::optional<bool> identifySource);

    // ---- Media files.
    void openMediaFiles(const std::vector<std::string>& paths) override { openMediaFiles(paths, nullptr); }
    void openMediaFiles(const std::vector<std::string>& paths, std::function<void(bool)> completion);

    // ---- Reports.
    // The session state, key for key as sent when the main window closes and when the status menu closes.
    OVSessionReport sessionState() const;
    void reportWindowSessionState();
    void beginSession(const std::string& playerName);
    void endSession(const std::string& playerName);
    void concludeEndSessions();
    // The players' listening sessions by player name.
    const std::map<std::string, OVPlayBackSession>& playbackSessions() const { return playbackSessions_; }

    // ---- Pages.
    void showSetting(int page, int titleBarArgument) override;
    void showSettingsScreen(const std::optional<std::string>& identifier, int page, int titleBarArgument);
    void returnToPreviousScreen() override;
    void openSettingsPage() override { showSetting(1, 2); }
    void openAboutPage() override { showSetting(0, 2); }
    void checkForUpdates() override;
    void focusPresetNameField() override;
    void showPrivacy();
    void showFeatureTipsInFullscreen();
    void closeFeatureTips();
    void showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nibName);
    void closeFeatureTipsDescriptionWindow();
    void showProductPromotionWindow();
    void reportSettingsState();
    // The remote-control tutorial laid over the settings page while "ovkRemoteTutorialShouldShow" holds; null
    // otherwise.
    const std::shared_ptr<ui::ViewController>& remoteController() const { return remoteController_; }
    // The user is done with the tutorial: it is not due again, and it leaves the page.
    void remoteTutorialDidEnd() override;

    // ---- Secondary windows.
    void showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode) override;
    void closeSurroundExtensionCommunicationWC();
    // Told from inside the window's own close; the window goes once that has returned.
    void didCloseSurroundExtensionCommunicationWindow();
    void showHeadphoneProfilePopover();
    // Hides the pop-over, runs popOverDidClose and restores the previous screen (window close and minimise).
    void closeHeadphoneProfilePopover();
    void repositionHeadphoneProfilePopover();
    void popOverDidClose();
    void willResignPopOverWindow();
    void didResignPopOverWindow();
    // The one-second feedback window of an action type (EHotKeyAction): made on the first show ("OVHotKeyFeedback"
    // from the class registry; logged when none is registered), reconfigured on later ones, brought to the front.
    void showFeedbackControllerWithAction(int64_t actionType);
    // Orders the window out and drops its controller; the next show makes a new one.
    void removeFeedbackController();
    const std::shared_ptr<OVHotKeyFeedbackPanel>& actionFeedbackController() const { return actionFeedbackController_; }

    // ---- Keys and components.
    void mediaKeyPressed(const OVMediaKey& key) override;
    int64_t handleComponentWarning();
    void deviceInstallationDidSucceeded();

protected:
    void exitEqualizerEditing() override;
    void handlePresetClose() override;

private:
    AudioSide audioSideOrDefaults() const;
    void createMainWindowControllerIfNeeded();
    void pinToContainer(ui::View& view, ui::View& container, const std::string& key);
    void importOpenedFiles(std::optional<std::vector<OVMediaItemRef>> items, std::function<void(bool)> completion);
    void playOpenedItems(bool success, const std::vector<OVMediaItemRef>& items, std::function<void(bool)> completion);
    void animatePlayerContainerHeight(double height, bool animated, std::function<void()> completion);
    // The player's strip: its panel and the margin below it.
    double playerStripHeight() const;
    // The player's container with the browser open, and the browser in it: everything under the title bar, the
    // browser above the strip. kBrowserHeight for both while the content has no height yet.
    struct BrowserFrame {
        double container = kBrowserHeight;
        double browser = kBrowserHeight;
    };
    BrowserFrame browserFrame();
    void scheduleOutsideDriverCheck();
    void showRemoteTutorial();
    void removeRemoteTutorial();

    AudioSide audioSide_;
    CloseAnimation closeAnimation_;
    std::string outsideDriverPath_ = kOutsideDriverPath;
    std::shared_ptr<fnd::NotificationCenter::Observation> deviceSwitchObservation_;

    bool isLibraryScreenOpen_ = false;
    std::shared_ptr<OVMainWindowController> mainWindowController_;
    std::shared_ptr<OVThreeDSurroundPanel> threeDSurroundController_;
    std::shared_ptr<OVPlayerPanel> playerViewController_;
    std::shared_ptr<OVTitleBarPanel> titleBarViewController_;
    std::shared_ptr<OVPagePanel> otherSettingController_;
    std::shared_ptr<OVPagePanel> registerSettingController_;
    std::shared_ptr<OVPagePanel> appStoreSettingController_;
    std::shared_ptr<ui::ViewController> remoteController_;
    std::shared_ptr<OVStatusItemController> statusItemController_;
    std::shared_ptr<ui::WindowController> featureTipsDescriptionWindowController_;
    std::shared_ptr<OVPagePanel> featureTipsViewController_;
    std::shared_ptr<ui::WindowController> productPromotionController_;
    std::shared_ptr<OVEqualizerPanel> equalizerViewController_;
    std::shared_ptr<OVBrowserPanel> browserViewController_;
    std::shared_ptr<OVEffectsPanel> effectsViewController_;
    std::shared_ptr<OVVolumeBoostPanel> volumeBoostViewController_;
    OVActiveScreen activeScreen_ = OVActiveScreen::eMainScreen;
    OVActiveScreen previousScreen_ = OVActiveScreen::eMainScreen;
    bool isShowingImportAlert_ = false;
    std::shared_ptr<OVOnScreenTutorialController> onScreenTutor_;
    std::shared_ptr<OVPagePanel> privacyController_;
    std::shared_ptr<OVPermissionNotice> devicePermissionUIController_;
    std::shared_ptr<OVUnsupportedDriverNotice> unsupportedDriverNotification_;
    // Marks the notice now held, so a replaced one's late close lets nothing go.
    std::shared_ptr<int> unsupportedDriverToken_;
    fnd::Value testConfigInfo_;
    std::shared_ptr<OVHeadphoneProfilePanel> headPhoneProfileVC_;
    std::shared_ptr<OVCustomPopOverWC> headphonePopOverWC_;
    std::shared_ptr<ui::ActionTarget> updateController_;
    std::shared_ptr<OVPlayerControl> playerControl_;
    bool isHeadphoneUIPresented_ = false;
    std::map<std::string, OVPlayBackSession> playbackSessions_;
    std::shared_ptr<OVDeviceNotice> ovNotificationWC_;
    // Layout constraints pinned once per view (re-opening reuses them).
    std::shared_ptr<ui::View> pinnedSurroundView_;
    ui::StatusBar* statusBar_ = nullptr;
    OVSessionStateReport::Sources sessionSources_;
    std::shared_ptr<OVPopOverWindowControllerDelegate> popOverDelegate_;
    std::shared_ptr<OVSurroundExtensionPanel> surroundExtensionPanel_;
    std::shared_ptr<OVHotKeyFeedbackPanel> actionFeedbackController_;
    // Counts the main window's shows, so that a close animation that ends after a new show releases nothing.
    uint64_t showGeneration_ = 0;
};
