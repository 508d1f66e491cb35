#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVCheckBox;
class OVCustomBackgroundView;
class OVHorizontalOnePixelLine;
class OrvoPlayer;

namespace ui {
class Button;
class LayoutConstraint;
class TextField;
} // namespace ui

// The General tab of the settings page (nib "OVGeneralPreferences"): fifteen on/off options in the sections Basic,
// Advanced and Sound Output Device. Each option is a Boolean in the standard user defaults; a click flips the stored
// value (never the box's own state, so the box and the title beside it act alike) and the box then shows what is
// stored. Some options act at once: the helper's login item, the Dock icon (0.3 s after the last click), the music
// player's crossfade and notices to the update handler and the audio side; two ask to quit and relaunch first.
// Every showing reads the stored values again. Main thread only.
class OVPreferenceViewController : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVGeneralPreferences";
    static constexpr int kOptionCount = 15;
    static constexpr double kDockDebounce = 0.3;
    static constexpr const char* kAutoSelectAppPresetStateChangeNotification =
        "ovAutoSelectAppPresetStateChangeNotification";
    static constexpr const char* kMonoChannelStateChangeNotification = "kMonoChannelStateChangeNotification";
    static constexpr const char* kMonoChannelStateKey = "MonoChannelState";
    static constexpr const char* kShownPreventSleepAlertKey = "ShownPreventSleepAlert";
    // The relaunch question's button tags.
    static constexpr int64_t kQuitAndRelaunchTag = 0;
    static constexpr int64_t kCancelTag = 1;

    // The options, numbered as shown (1 to 15).
    enum Option : int {
        kStartAtLogin = 1,
        kPlayFeedback,
        kVisualFeedback,
        kCheckForUpdates,
        kShowDock,
        kAutoSwitchPreset,
        kStereoAsSurround,
        kCrossfade,
        kNotificationEnhancement,
        kSwitchToUSB,
        kSwitchToBluetooth,
        kSwitchToExternalDisplay,
        kAllowUnsupportedDriver,
        kDeviceSwitchNotification,
        kMonoChannelForBluetooth,
    };

    // The edition's rules the pane follows.
    struct Edition {
        // The store-based settings screen, which has no update row.
        bool sandboxSettingsScreen = false;
        bool supportsLaunchAtLogin = true;
        bool supportsUpdate = true;
    };

    // What the pane reaches outside the settings; tests replace each.
    struct Links {
        // Empty: the build configuration's.
        std::function<Edition()> edition;
        // The music player's engine player, when one exists. Empty: the director's media player.
        std::function<std::shared_ptr<OrvoPlayer>()> enginePlayer;
        // Opens an outside page (only https on the configured hosts reaches it). Empty: the desktop's browser.
        std::function<bool(const std::string& address)> openPage;
    };
    static void setLinks(Links links);

    OVPreferenceViewController();
    ~OVPreferenceViewController() override;

    // Registers the nib and the class under "OVGeneralPreferences", replacing the settings page's stand-in; start-up
    // calls it once, after the settings page's own registration.
    static void registerNib();

    // The key, title (localisation key) and default of an option; the default stored when the key is absent.
    static const char* keyOfOption(int option);
    static const char* titleOfOption(int option);
    static bool defaultOfOption(int option);
    // Reads as the pane does: stores the default when the key is absent.
    static bool storedValue(int option);

    // ---- Outlets, set by the nib.
    std::shared_ptr<ui::TextField> basicSectionLabel;
    std::shared_ptr<ui::TextField> advancedSectionLabel;
    std::shared_ptr<ui::TextField> soundOutputSectionLabel;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator1;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator2;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<OVCheckBox> showOrvoAtLoginCheckBox;
    std::shared_ptr<ui::Button> showOrvoAtLoginButton;
    std::shared_ptr<OVCheckBox> playFeedbackCheckBox;
    std::shared_ptr<ui::Button> playFeedbackButton;
    std::shared_ptr<OVCheckBox> enableVisualFeedbackOverlayCheckBox;
    std::shared_ptr<ui::Button> enableVisualFeedbackOverlayButton;
    std::shared_ptr<OVCheckBox> checkForUpdatesCheckBox;
    std::shared_ptr<ui::Button> checkForUpdatesButton;
    std::shared_ptr<OVCheckBox> showDockIconCheckBox;
    std::shared_ptr<ui::Button> showDockIconButton;
    std::shared_ptr<OVCheckBox> enableAutoSwitchToLastSelectedPresetCheckbox;
    std::shared_ptr<ui::Button> enableAutoSwitchToLastSelectedPresetButton;
    std::shared_ptr<OVCheckBox> stereoAsSurroundPlaybackCheckBox;
    std::shared_ptr<ui::Button> stereoAsSurroundPlaybackButton;
    std::shared_ptr<OVCheckBox> crossfadeCheckBox;
    std::shared_ptr<ui::Button> crossfadeButton;
    std::shared_ptr<OVCheckBox> enableAudioEnhancementCheckBox;
    std::shared_ptr<ui::Button> enableAudioEnhancementButton;
    std::shared_ptr<OVCheckBox> switchToUSBCheckBox;
    std::shared_ptr<ui::Button> switchToUSBButton;
    std::shared_ptr<OVCheckBox> switchToBluetoothCheckBox;
    std::shared_ptr<ui::Button> switchToBluetoothButton;
    std::shared_ptr<OVCheckBox> switchToExternalDisplayCheckBox;
    std::shared_ptr<ui::Button> switchToExternalDisplayButton;
    std::shared_ptr<OVCheckBox> allowUnsupportedDriverCheckBox;
    std::shared_ptr<ui::Button> allowUnsupportedDriverButton;
    std::shared_ptr<OVCheckBox> turnOffNotificationCheckBox;
    std::shared_ptr<ui::Button> turnOffNotificationButton;
    std::shared_ptr<OVCheckBox> allowMonoChanelStateCheckBox;
    std::shared_ptr<ui::Button> allowMonoChanelStateButton;
    std::shared_ptr<ui::Button> enableAudioEnhancementHelpButton;
    std::shared_ptr<ui::Button> allowUnsupportedDriverHelpButton;
    std::shared_ptr<ui::LayoutConstraint> startAtLoginButtonHeightContraint;
    std::shared_ptr<ui::LayoutConstraint> startAtLoginButtonBottomSpaceContraint;
    std::shared_ptr<ui::LayoutConstraint> updatebuttonBottomConstraint;
    std::shared_ptr<ui::LayoutConstraint> updatebuttonHeightConstraint;
    std::shared_ptr<ui::LayoutConstraint> activePresetTextButtonWidthConstraint;
    std::shared_ptr<ui::LayoutConstraint> activePresetTextButtonHeightConstraint;
    std::shared_ptr<ui::LayoutConstraint> stereoAsSurroundPlaybackWidthConstraint;
    std::shared_ptr<ui::LayoutConstraint> stereoAsSurroundPlaybackHeightConstraint;
    std::shared_ptr<ui::LayoutConstraint> notificationsAudioEnhancementButtonWidthConstraint;
    std::shared_ptr<ui::LayoutConstraint> notificationsAudioEnhancementButtonHeightConstraint;

    // An option's check box and title button (either may be missing before the view loads).
    OVCheckBox* checkBox(int option) const;
    ui::Button* titleButton(int option) const;

    void viewDidLoad() override;
    void viewWillAppear() override;

    // ---- Actions. None reads its sender's state.
    void startOrvoAtLoginStateChange(ui::Button* sender);
    void playFeedbackStateChange(ui::Button* sender);
    void enableVisualFeedbackStateChange(ui::Button* sender);
    void checkForUpdateStateChange(ui::Button* sender);
    void hideDockStateChange(ui::Button* sender);
    void enableAutoSwitchToLastPresetStateaction(ui::Button* sender);
    void handleStereoSurroundEnhanceStateAction(ui::Button* sender);
    void crossfadeStateChange(ui::Button* sender);
    void handleAudioEnhancementForNotification(ui::Button* sender);
    void handleUSBSoundOutputAutoSwitchStateAction(ui::Button* sender);
    void handleBTSoundOutputAutoSwitchStateAction(ui::Button* sender);
    void handleExternalDisplaySoundOutputAutoSwitchStateAction(ui::Button* sender);
    void allowUnsupportedAudioDriver(ui::Button* sender);
    void turnOffNotification(ui::Button* sender);
    void handleMonoChannelFormatForBluetoothDevice(ui::Button* sender);
    void showEnhanceAudioHelpInfo(ui::Button* sender);
    void showDriverSwitchInfo(ui::Button* sender);
    // The end of the Dock icon's debounce.
    void dockTimerFireInTimer();
    // The application's resign-active notice (standing for the desktop's "this application was deactivated").
    void deactivateApp(const fnd::NotificationCenter::Notification& notification);

    // ---- State.
    const std::optional<std::string>& deactivatedAppId() const { return deactivatedAppId_; }
    bool isDockChangePending() const { return dockTimer_ && dockTimer_->isValid(); }
    // The address the help of option 13 opens.
    static std::string driverSwitchInfoAddress();

private:
    void toggle(int option);
    void runEffect(int option, bool value);
    void confirmRelaunchThenToggle(int option);
    int64_t confirmRelaunch();
    void applyDockIconVisibility(bool hide);
    void applyEditionRules();
    void setUpTitles();
    void loadOptionStates();
    void showCheckBox(int option, bool on);
    void setRowHidden(int option, bool hidden);

    std::optional<std::string> deactivatedAppId_;
    std::shared_ptr<fnd::Timer> dockTimer_;
    std::shared_ptr<fnd::NotificationCenter::Observation> deactivateObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
