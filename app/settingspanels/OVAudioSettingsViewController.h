#pragma once

#include "app/devicespanels/OVMultiChannelInstallerViewControllerDelegate.h"
#include "app/devicespanels/OVStereoInstallerViewControllerDelegate.h"

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

class HelpButton;
class OVCheckBox;
class OVCustomBackgroundView;
class OVHorizontalOnePixelLine;
class OVMultiChannelComponentInstallController;
class OVSmallStrokeButton;
class OVStereoComponentInstallController;

namespace ui {
class ActionTarget;
class Button;
class LayoutConstraint;
class TextField;
} // namespace ui

// The Audio tab of the settings page (made by name, "OVAudioSettingsView"): how the product treats the system's sound
// around it. Every option is a check box with a title button beside it (both send the row's action, and are enabled,
// shown and hidden together); every option but the component choice is a stored Boolean written on the click, and
// the component choice is read from the virtual device's channel count (2 stereo, 6 multi-channel, 0 unknown).
//
// Some clicks do more than store: tap capture asks first and relaunches the program once it is on (turning it off
// shows the component installer or the permission window when those are missing); the component row presents the
// other component's installer window, and the window's end sets the box from the device again; prevent sleep shows
// its notice once and is stored only after the notice's button; the balance-fix row stores and announces its change
// only where the virtual device offers the fix; the lock row passes the lock to the system-wide player's leveller.
//
// The panel reads the stored values only when its view loads and observes none. Main thread only.
class OVAudioSettingsViewController : public ui::ViewController,
                                      public OVStereoInstallerViewControllerDelegate,
                                      public OVMultiChannelInstallerViewControllerDelegate {
public:
    static constexpr const char* kNibName = "OVAudioSettingsView";
    static constexpr double kWidth = 740;
    static constexpr double kHeight = 500;

    static constexpr const char* kShouldHideDriverOnAppQuit = "ShouldHideDriverOnAppQuit";
    static constexpr const char* kKeepHelperRunningState = "KeepHelperRunningState";
    static constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";
    static constexpr const char* kUserActionStateUseTapPlaythrough = "kUserActionStateUseTapPlaythrough";
    static constexpr const char* kEnablePreventSleep = "EnablePreventSleep";
    static constexpr const char* kShownPreventSleepAlert = "ShownPreventSleepAlert";
    static constexpr const char* kShowVoiceIsolationNotification = "ShowVoiceIsolationNotification";
    static constexpr const char* kAutoSwitchingStereoAndSpatial3D = "AutoSwitchingStereoAndSpatial3D";
    static constexpr const char* kEnableOrvoAudioMicrohoneRecording = "EnableOrvoAudioMicrohoneRecording";
    static constexpr const char* kSupportsOrvoAudioMicrohoneRecording = "SupportsOrvoAudioMicrohoneRecording";
    static constexpr const char* kIsBalanceIssueExist = "IsBalanceIssueExist";
    static constexpr const char* kLockCenterBalanceState = "LockCenterBalanceState";

    // Posted on the default centre with no object.
    static constexpr const char* kPlaythroughApproachDidChangeNotification =
        "OVPlaythroughApproachDidChangeNotification";
    static constexpr const char* kPreventSleepStateChange = "kPreventSleepStateChange";
    static constexpr const char* kAutoSwitchStereoSpatial3DNotification = "OVAutoSwitchStereoSpatial3DNotification";
    // User info "BalanceFixStatus": the stored flag.
    static constexpr const char* kBalanceFixStatusChangeNotification = "OVBalanceFixStatusChangeNotification";
    static constexpr const char* kBalanceFixStatusKey = "BalanceFixStatus";

    static constexpr const char* kInstallerStoryboard = "OVAudioComponentInstallerScreen";
    static constexpr const char* kStereoInstallerIdentifier = "stereoComponentInstallViewController";
    static constexpr const char* kMultiChannelInstallerIdentifier = "multiChannelComponentInstaller";

    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(35 / 256.0, 37 / 256.0, 41 / 256.0, 1.0);
    static constexpr ui::Color kSeparatorColor = ui::Color::rgb(209 / 256.0, 216 / 256.0, 227 / 256.0, 0.3);
    static constexpr ui::Color kSectionColor = ui::Color::rgb(162 / 256.0, 168 / 256.0, 177 / 256.0, 1.0);
    static constexpr ui::Color kRowTitleColor = ui::Color::rgb(195 / 256.0, 202 / 256.0, 212 / 256.0, 1.0);
    static constexpr ui::Color kInstallTitleColor = ui::Color::rgb(126 / 256.0, 139 / 256.0, 158 / 256.0, 1.0);
    static constexpr ui::Color kInstallStrokeColor = ui::Color::rgb(166 / 256.0, 13 / 256.0, 57 / 256.0, 1.0);

    OVAudioSettingsViewController();
    ~OVAudioSettingsViewController() override;

    // Registers the class under "OVAudioSettingsView" in ui::ClassRegistry, and the installers' storyboard.
    static void registerNib();

    // The virtual device's output channel count from its stream format; 0 without a virtual device or when the
    // format does not read.
    static uint32_t virtualDeviceChannelCount();

    void loadView() override;
    void viewDidLoad() override;

    // ---- Actions (each takes the sending control).
    void handleHideDriverStateAction(ui::ActionTarget* sender);
    void handleKeepHelperRunningStateaction(ui::ActionTarget* sender);
    // Switches the capture way: tap capture on (after the question, then relaunch) or off.
    void handleAudioComponentInstallStateaction(ui::ActionTarget* sender);
    void showHideMicrophoneIndicatorHelpInfo(ui::ActionTarget* sender);
    void enablePreventSleepStateChange(ui::ActionTarget* sender);
    void showPreventSleepHelpInfo(ui::ActionTarget* sender);
    // Presents the installer of the component that is not installed.
    void switchToStereoAudioComponent(ui::ActionTarget* sender);
    // Presents the installer of the component that is installed (the settings page's component upgrade).
    void upgradeToPreferredAudioComonentVersion(ui::ActionTarget* sender);
    void showVoiceIsolationNotification(ui::ActionTarget* sender);
    void enableAutoSwitchingBetweenSterioAndSpatial3D(ui::ActionTarget* sender);
    void enableMicrophoneRecordingUsingOrvoAudio(ui::ActionTarget* sender);
    void enableMicrophoneRecordingUsingOrvoAudioHelpInfo(ui::ActionTarget* sender);
    void handleBalanceshiftNotifyStateChange(ui::ActionTarget* sender);
    void showBalanceShiftInfo(ui::ActionTarget* sender);
    void handleLockCenterBalanceStateChange(ui::ActionTarget* sender);
    void reinstall(ui::ActionTarget* sender);
    void uninstall(ui::ActionTarget* sender);

    // ---- The installer windows' ends.
    void stereoInstallerDidFinish() override;
    void multiChannelInstallerDidFinish() override;

    // ---- Outlets.
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::weak_ptr<ui::TextField> generalSectionLabel;
    std::weak_ptr<OVCheckBox> hideDriverCheckBox;
    std::weak_ptr<ui::Button> hideDriverButton;
    std::weak_ptr<OVCheckBox> keepHelperRunningCheckBox;
    std::weak_ptr<ui::Button> keepHelperRunningButton;
    std::weak_ptr<OVCheckBox> hideMicrophoneIndicatorCheckbox;
    std::weak_ptr<ui::Button> hideMicrophoneIndicatorButton;
    std::shared_ptr<HelpButton> microphoneIndicatorInfoButton;
    std::shared_ptr<OVCheckBox> preventSleepCheckBox;
    std::shared_ptr<ui::Button> preventSleepButton;
    std::shared_ptr<HelpButton> preventSleepHelpButton;
    std::weak_ptr<OVCheckBox> switchToStereoCheckbox;
    std::weak_ptr<ui::Button> switchToStereoButton;
    std::weak_ptr<OVCheckBox> showVoiceIsolationNotifyCheckbox;
    std::weak_ptr<ui::Button> showVoiceIsolationNotifyButton;
    std::weak_ptr<OVCheckBox> autoSwitchStereoSpatialCheckbox;
    std::weak_ptr<ui::Button> autoSwitchStereoSpatialButton;
    std::shared_ptr<OVCheckBox> enableMicrophoneRecordingUsingOrvoAudioCheckbox;
    std::shared_ptr<ui::Button> enableMicrophoneRecordingUsingOrvoAudioButton;
    std::shared_ptr<HelpButton> enableMicrophoneRecordingUsingOrvoAudioInfoButton;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator1;
    std::weak_ptr<ui::TextField> balanceSectionLabel;
    std::weak_ptr<OVCheckBox> balanceShiftNotifyCheckBox;
    std::weak_ptr<ui::Button> balanceShiftNotifyButton;
    std::weak_ptr<HelpButton> balanceFixNotifyHelpButton;
    std::weak_ptr<OVCheckBox> lockCenterBalanceCheckBox;
    std::weak_ptr<ui::Button> lockCenterBalanceButton;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator2;
    std::weak_ptr<ui::TextField> installationSectionLabel;
    std::weak_ptr<OVSmallStrokeButton> reinstallButton;
    std::weak_ptr<OVSmallStrokeButton> uninstallButton;
    // The installer window on show, if any: set when presented, emptied by its end.
    std::shared_ptr<OVStereoComponentInstallController> stereoInstaller;
    std::shared_ptr<OVMultiChannelComponentInstallController> multiChannelInstaller;
    std::weak_ptr<ui::LayoutConstraint> pixelLineBottomConstraintToInstallation;
    std::weak_ptr<ui::LayoutConstraint> pixelLineBottomConstraintToBalance;
    std::weak_ptr<ui::LayoutConstraint> hideDriverTopConstraintDefault;
    std::weak_ptr<ui::LayoutConstraint> hideDriverTopConstraintSecondary;
    std::weak_ptr<ui::LayoutConstraint> autoSwitchMicrophoneOptionConstraint;
    std::weak_ptr<ui::LayoutConstraint> autoSwitchBottomLineConstraint;

private:
    void applyAppearance();
    void applyLayoutPriorities();
    void applyStoredStates();
    // The enablement rule: the keep-helper row, the hide-driver row and the stereo-component row.
    void applyEnablement();
    void applyPreventSleepEnablement();
    void applyMicrophoneRecordingRow();
    void presentStereoInstaller();
    void presentMultiChannelInstaller();
    void presentHelp(ui::ActionTarget* sender, const std::shared_ptr<ui::ViewController>& content);
    // The view controller as the installers' owner, without owning it.
    template <typename Delegate> std::weak_ptr<Delegate> weakDelegate();
};
