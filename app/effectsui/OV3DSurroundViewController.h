#pragma once

#include "app/effectsui/OV3DView.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OV3DModel;
class OVAdaptiveSlider;
class OVButtonBackgroundView;
class OVControlBoostButton;
class OVCustomBackgroundView;
class OVCustomButton;
class OVEffectsVM;
class OVOnScreenTutorialController;
class OVOrvoGradientSlider;
class OVSmallStrokeButton;
class OVSurroundEffect;
enum class OV3DModelEvents : int64_t;

namespace fnd {
class Timer;
}

namespace ui {
class Button;
class Image;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui

// The 3D surround set-up panel that takes the place of the effects and equalizer sections while it is open: the
// speaker picture (an `OV3DView` whose data source and delegate this panel is), a column of speaker groups with their
// level read-outs, the header with the surround switch and the intensity slider, the Done button, the speaker hint,
// the first-launch balloons and the notice about the output device's own volume controls. The router makes it from
// the storyboard "OV3DSurround" the first time it is asked for and keeps it for every later opening.
//
// It keeps no effect state: every appearance, refresh and answer reads the surround effect of the active list afresh.
// Observers are registered once for each life span they serve ("3DSurroundTypeChange" from load to release, the
// device and source notices from appearance to disappearance), so a notice is handled once however often the panel
// opens. The header follows every layout pass, but asks the speaker picture for a rebuild only when what the picture
// shows (3D on, centre support, surround mode) has changed: a settled panel does no work per display cycle.
//
// Definitions by job: OV3DSurroundViewController.cpp (life cycle, notices, tutorials, closing),
// OV3DSurroundViewControllerScene.cpp (the views), OV3DSurroundViewControllerControls.cpp (header, sliders, speaker
// groups' looks) and OV3DSurroundViewControllerSpeakers.cpp (the speaker picture's answers). Main thread only.
class OV3DSurroundViewController : public OVThreeDSurroundPanel, public OV3DViewDataSource, public OV3DViewDelegate {
public:
    static constexpr const char* kStoryboardName = "OV3DSurround";
    static constexpr const char* kSceneIdentifier = "OV3DSurround";
    static constexpr const char* kSurroundIdentifier = "com.lumentide.orvo3d.surroundSound";

    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kPlaythroughAudioSourceChangeNotification =
        "OVPlaythroughAudioSourceChangeNotification";
    static constexpr const char* kSurroundTypeChangeNotification = "3DSurroundTypeChange";

    // Speaker picture images.
    static constexpr const char* kDefault = "3d_normal";
    static constexpr const char* kSpeakerLeftNormal = "speaker_fl_off";
    static constexpr const char* kSpeakerRightNormal = "speaker_fr_off";
    static constexpr const char* kSurroundSpeakerLeftNormal = "speaker_sl_off";
    static constexpr const char* kSurroundSpeakerRightNormal = "speaker_sr_off";
    static constexpr const char* kSpeakerLeftDisabled = "speaker_fl_disabled";
    static constexpr const char* kSpeakerRightDisabled = "speaker_fr_disabled";
    static constexpr const char* kSurroundSpeakerLeftDisabled = "speaker_sl_disabled";
    static constexpr const char* kSurroundSpeakerRightDisabled = "speaker_sr_disabled";
    static constexpr const char* kTweeterLeftNormal = "tweeter_l_off";
    static constexpr const char* kTweeterRightNormal = "tweeter_r_off";
    static constexpr const char* kTweeterRightDisabled = "tweeter_r_disabled";
    static constexpr const char* kTweeterLeftDisabled = "tweeter_l_disabled";
    static constexpr const char* kWooferNormal = "woofer_off";
    static constexpr const char* kWooferDisabled = "woofer_disabled";
    static constexpr const char* kSpeakerLeftSelected = "speaker_fl_on";
    static constexpr const char* kSpeakerRightSelected = "speaker_fr_on";
    static constexpr const char* kSurroundSpeakerLeftSelected = "speaker_sl_on";
    static constexpr const char* kSurroundSpeakerRightSelected = "speaker_sr_on";
    static constexpr const char* kTweeterLeftSelected = "tweeter_l_on";
    static constexpr const char* kTweeterRightSelected = "tweeter_r_on";
    static constexpr const char* kWooferSelected = "woofer_on";
    static constexpr const char* kCenterManOnImageName = "man_on";
    static constexpr const char* kCenterManOffImageName = "man_off";
    static constexpr const char* kCenterNormal = "center_off";
    static constexpr const char* kCenterDisabled = "center_disabled";
    static constexpr const char* kCenterSelected = "center_on";
    // Joined to the front speakers' names while the source has no centre channel.
    static constexpr const char* kNoCenterSuffix = "_noCenter";

    static constexpr double kDefaultSpkrTopConstraint = 252;
    static constexpr double kDefaultBassBottomConstraint = 68;
    static constexpr double kLabelHidingDelay = 10.0;
    // Balloon layout codes of the first-launch tutorial.
    static constexpr int kSpeakerTipLayout = 5;
    static constexpr int kFullBassTipLayout = 6;
    static constexpr int kIntensityTipLayout = 1;
    // Box heights of a group with its name only and with slider and read-out.
    static constexpr double kNameOnlyHeight = 30;
    static constexpr double kLevelsHeight = 46;

    // The speaker groups, in the order they are styled.
    enum class Group { FL, FLSS, Center, FR, FRSS, Tweeter, Tweeter2, RL, Woofer, RR };
    static constexpr size_t kGroupCount = 10;
    // The outlets of one group, each named in the storyboard by the group's prefix and the member's name.
    struct SpeakerGroup {
        std::shared_ptr<OVCustomBackgroundView> volumeControlView;
        std::shared_ptr<ui::LayoutConstraint> heightConstraint;
        std::shared_ptr<ui::TextField> volumeControlLabel;
        // None for the woofer.
        std::shared_ptr<ui::TextField> hiddenLabel;
        std::shared_ptr<OVAdaptiveSlider> volumeSlider;
        std::shared_ptr<ui::View> volumeLabelView;
        std::shared_ptr<ui::TextField> volumePercentLabel;
    };
    // The front-left spacing for one centre support and surround mode.
    struct CenterLayout {
        double flTop;
        double flTrailingToCenter;
        double flTrailing;
    };
    static CenterLayout centerLayoutFor(bool centerSupported, int64_t surroundMode);

    // One speaker button of the picture: its channel and place.
    struct ChannelGeometry {
        int64_t channel;
        float radius;
        float angleWithCenter;
        float angleWithoutCenter;
    };
    static ChannelGeometry geometryForTag(int64_t tag);

    OV3DSurroundViewController();
    ~OV3DSurroundViewController() override;

    // Registers the storyboard "OV3DSurround" with its one scene "OV3DSurround".
    static void registerStoryboard();

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    // After each layout pass of the panel's view.
    void viewDidLayout();

    // The router's contract: the picture rebuilds at its next draw.
    void redrawSpeakerLayout() override;
    void redrawSpeakerView();

    // Notices and actions.
    void ov_outputDeviceChanged();
    void ov_didUpdateAudioPlaythroughSourceMode();
    void didFireCenterSpeakerValidatorInTimer(fnd::Timer& timer);
    void closeSurroundSettings(ui::ActionTarget* sender);
    void didTapOnDone(ui::ActionTarget* sender);
    void closeSurroundDeviceVolumeControlsTutorial(ui::ActionTarget* sender);

    // Layout and tutorials.
    void configureSpeakerGroups();
    void configureDeviceVolumeNotice();
    void updateSpeakerLayout();
    void updateCenterLayout(bool centerSupported);
    void updateDeviceVolumeControlTutorial();
    void showLaunchTutorialIfNeeded();
    // Takes the first-launch balloons off the main window: they belong to the panel and go with it.
    void dismissLaunchTutorial();
    void configureSpeakerHint();
    void scheduleChannelLabelHiding();

    // Controls.
    void threeDButtonTapped(ui::ActionTarget* sender);
    void surroundingEffectChanged(ui::ActionTarget* sender);
    void highQualityButtonTapped(ui::ActionTarget* sender);
    void flSpeakerSliderAction(ui::ActionTarget* sender);
    void rlSpeakerSliderAction(ui::ActionTarget* sender);
    void frSpeakerSliderAction(ui::ActionTarget* sender);
    void rrSpeakerSliderAction(ui::ActionTarget* sender);
    void centerSpeakerSliderAction(ui::ActionTarget* sender);
    void flssSpeakerSliderAction(ui::ActionTarget* sender);
    void frssSpeakerSliderAction(ui::ActionTarget* sender);
    void tweeterSliderAction(ui::ActionTarget* sender);
    void wooferSliderAction(ui::ActionTarget* sender);
    void refreshHeader();
    void configureSurroundButton();
    void configureIntensitySlider();
    void configureDoneButton();
    void loadSpeakerValues();
    void updateSpeakerAppearance(bool isOn, int64_t channel);
    void updateSpeakerLabelColours(bool isOn, int64_t channel);
    void bindModelCallbacks();
    float fullBassValue() const;
    std::string fullBassPercentText() const;
    // "%.f%%" of value × 100.
    static std::string percentText(double value);

    // The speaker picture's data source.
    OVEffectsVM* effectsVM() override { return effectsVM_.get(); }
    bool threeDOn() override;
    bool centerSpeakerSupported() override;
    // 0 while the effect's spatial surround is off, else the stored mode (1 spatial).
    int64_t spatialSurroundMode() override;
    std::string kCenterManOnImage() override { return kCenterManOnImageName; }
    std::string kCenterManOffImage() override { return kCenterManOffImageName; }
    float radiusForChannel(int64_t tag) override;
    float angleForChannel(int64_t tag) override;
    std::shared_ptr<ui::Image> normalImageForChannel(int64_t tag) override;
    std::shared_ptr<ui::Image> selectedImageForChannel(int64_t tag) override;
    std::shared_ptr<ui::Image> disabledImageForChannel(int64_t tag) override;
    std::shared_ptr<ui::Image> hoverImageForChannel(int64_t tag) override;
    bool stateForChannel(int64_t tag) override;
    void applyChannelStates() override;
    // The speaker picture's delegate.
    void didSelectChannel(int64_t tag) override;
    void didChangeChannelSliderValue(float) override {}
    std::shared_ptr<OV3DModel> threeDModel() override { return threeDModel_; }

    // The image names of a tag, the front speakers' with the centre suffix applied; empty for an unknown tag.
    struct ImageNames {
        std::string normal;
        std::string selected;
        std::string disabled;
    };
    ImageNames imageNamesForTag(int64_t tag);

    // What the panel reads.
    OVSurroundEffect* surroundEffect() const;
    // The stored speaker value of a channel equals 1 (needs a 3D model).
    bool speakerOn(int64_t channel) const;
    // The active output's channels per frame, 0 when unknown.
    static uint32_t activeOutputChannels();
    // The text of a key of the strings table, the key itself where the table has none.
    static std::string localized(std::string_view key);

    SpeakerGroup& group(Group which) { return groups_[static_cast<size_t>(which)]; }
    const std::shared_ptr<OVOrvoGradientSlider>& gradientSlider() const { return gradientSlider_; }
    const std::shared_ptr<fnd::Timer>& centerSpeakerValidator() const { return centerSpeakerValidator_; }
    void setCenterSpeakerValidator(std::shared_ptr<fnd::Timer> timer) { centerSpeakerValidator_ = std::move(timer); }
    bool showSpeakerLabel() const { return showSpeakerLabel_; }
    // How many times the header asked the picture for a rebuild (a settled panel asks for none).
    int headerRebuildRequests() const { return headerRebuildRequests_; }

    // Outlets.
    std::shared_ptr<OV3DView> threeDView;
    std::shared_ptr<OVSmallStrokeButton> doneButton;
    std::shared_ptr<OVButtonBackgroundView> threeDButton;
    std::shared_ptr<ui::View> gradientSliderContainer;
    std::shared_ptr<ui::TextField> surroundLabel;
    std::shared_ptr<ui::TextField> intensityLabel;
    std::shared_ptr<OVCustomBackgroundView> surroundTutorView;
    std::shared_ptr<ui::TextField> surroundTutorLabel;
    std::shared_ptr<OVControlBoostButton> highQualityButton;
    std::shared_ptr<ui::TextField> highQualityLabel;
    std::shared_ptr<ui::Button> highQualtyTutorial;
    std::shared_ptr<ui::Button> fullBassTutor;
    std::shared_ptr<ui::Button> spkrTutor;
    std::shared_ptr<ui::Button> spkrTutor2;
    std::shared_ptr<ui::LayoutConstraint> spkrTutorTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> fullBassTutorBottomConstraint;
    std::shared_ptr<OVCustomBackgroundView> surroundDeviceVolumeControlTutorContainer;
    std::shared_ptr<OVCustomBackgroundView> surroundDeviceVolumeControlTutorBackground;
    std::shared_ptr<OVCustomButton> surroundDeviceVolumeControlTutorButton;
    std::shared_ptr<ui::LayoutConstraint> FLTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> FLTrailingConstraintToCenter;
    std::shared_ptr<ui::LayoutConstraint> FLTrailingConstraint;
    std::shared_ptr<ui::LayoutConstraint> FLSSTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> TweeterBottomConstraint;
    std::shared_ptr<ui::LayoutConstraint> RLBottomConstraint;
    std::shared_ptr<ui::LayoutConstraint> WooferBottomConstraint;

private:
    // What the speaker picture shows; the header asks for a rebuild only when it changes.
    struct PictureState {
        bool threeDOn;
        bool centerSupported;
        int64_t surroundMode;
        bool operator==(const PictureState&) const = default;
    };
    void buildScene(ui::View& root);
    void buildHeader(ui::View& root);
    void buildSpeakerGroups(ui::View& root);
    void buildTutorials(ui::View& root);
    void buildDeviceVolumeNotice(ui::View& root);
    void applySpeakerLevel(ui::ActionTarget* sender, int64_t channel, Group readOut);
    void applySideSurroundLevel(ui::ActionTarget* sender, int64_t channel, Group readOut);
    void showLevel(Group which, double level);
    void close();
    std::shared_ptr<OV3DSurroundViewController> self();

    std::array<SpeakerGroup, kGroupCount> groups_;
    std::shared_ptr<fnd::Timer> centerSpeakerValidator_;
    std::shared_ptr<OV3DModel> threeDModel_;
    std::unique_ptr<OVEffectsVM> effectsVM_;
    bool showSpeakerLabel_ = true;
    std::shared_ptr<OVOrvoGradientSlider> gradientSlider_;
    std::optional<PictureState> requestedPicture_;
    // The first-launch balloons' tutor: the router may hold a newer one by the time the panel closes.
    std::weak_ptr<OVOnScreenTutorialController> launchTutor_;
    int headerRebuildRequests_ = 0;
    // Load to release.
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> loadObservations_;
    // Appearance to disappearance.
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> appearanceObservations_;
};
