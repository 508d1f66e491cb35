#pragma once

#include "app/controls/OVCollectionViewDatasource.h"
#include "app/controls/OVCollectionViewDelegate.h"
#include "app/effectsui/OVEffectsButtonActionDelegate.h"
#include "app/mainwindow/OVHelperPopOverVCDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OV3DModel;
class OVCollectionViewController;
class OVCustomBackgroundView;
class OVCustomTextButton;
class OVEffectsCollectionViewItem;
class OVEffectsVM;
class OVGenericCircularSlider;
class OVHorizontalOnePixelLine;
class OVImageButton;
class OVLayerButton;
class OVPitchCollectionViewItem;
class OVSurroundEffect;
class OVVolumeBoostVM;
class OVVolumeLevelIndicator;
enum class OV3DModelEvents : int64_t;

namespace fnd {
class Timer;
}

namespace ui {
class Button;
class ImageView;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui

// The effects side of the main window: the row of effect tiles, the 3D and spatial surround switches with their
// intensity knobs and the soft-rendering switch, and the left and right output meters. It shows the effect models
// and turns every gesture into an action; it never talks to the audio engine itself. The router makes it from the
// storyboard "OVEffects" at each show of the window and releases it at close.
//
// What is set up once lives from load to release: the collection and its view in the container, the model
// callbacks, the level timer (which runs while the window is hidden too), and the observers of profile changes and
// surround-type changes. The other observers live from appearance to disappearance, so a notice is handled once
// however often the window shows.
//
// Its definitions are split by job: OVEffectsViewController.cpp (life cycle, notices, meters, callbacks),
// OVEffectsViewControllerScene.cpp (the views), OVEffectsViewControllerSurround.cpp (the surround section) and
// OVEffectsViewControllerCollection.cpp (the tile row). Main thread only.
class OVEffectsViewController : public OVEffectsPanel,
                                public OVCollectionViewDatasource,
                                public OVCollectionViewDelegate,
                                public OVEffectsButtonActionDelegate,
                                public OVHelperPopOverVCDelegate {
public:
    static constexpr const char* kStoryboardName = "OVEffects";
    static constexpr const char* kSceneIdentifier = "OVEffectsViewController";

    static constexpr const char* kSurroundMinimumImageName = "minus";
    static constexpr const char* kSurroundMaximumImageName = "plus";
    static constexpr const char* kDRCMinimumImageName = "DRC_Slider_icon_Left";
    static constexpr const char* kDRCMaximumImageName = "DRC_Slider_icon_Right";
    static constexpr const char* kSliderCentreImageName = "centre_line_slider_on";

    static constexpr const char* kSurroundIdentifier = "com.lumentide.orvo3d.surroundSound";
    static constexpr const char* kPitchIdentifier = "com.lumentide.orvo3d.pitch";
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kUnsupportedFXClickNotification = "UnsupportedFXClickNotification";
    static constexpr const char* kSurroundTypeFXSupportStateChangedNotification =
        "ovSurroundTypeFXSupportStateChangedNotification";
    static constexpr const char* kSurroundTypeChangeNotification = "3DSurroundTypeChange";
    static constexpr const char* kSurroundTypeKey = "3DSurroundType";
    static constexpr const char* kPlaythroughAudioSourceChangeNotification =
        "OVPlaythroughAudioSourceChangeNotification";
    static constexpr const char* kPlaythroughApproachDidChangeNotification =
        "OVPlaythroughApproachDidChangeNotification";
    static constexpr const char* kDeviceStateChangeNotification = "OrvoDeviceStateChangeNotification";
    static constexpr const char* kShouldUseTapPlaythroughKey = "ShouldUseTapPlaythrough";
    static constexpr const char* kSuppressEffectInterruptionAlertStateKey = "SuppressEffectInterruptionAlertState";
    static constexpr const char* kSurroundTutorialShownKey = "SurroundTutorialShown";
    static constexpr const char* kSofRenderingStateKey = "kSofRenderingState";
    static constexpr const char* kIsSoftRenderCoachShownKey = "isSoftRenderCoachShown";
    static constexpr const char* kSoftRenderFeatureUIKey = "softRenderFeatureUI";

    static constexpr double kAudioLevelInterval = 0.3;
    static constexpr double kTileWidth = 130;
    static constexpr double kTileHeight = 111;
    static constexpr float kScrollDivisor = -250.0f;
    static constexpr double kSurroundWidthWithSpatial = 315;
    static constexpr double kSurroundWidthWithoutSpatial = 158;
    static constexpr double kSectionSpacingWithSpatial = 15;
    static constexpr double kHeadphonePopOverWidth = 270;
    static constexpr double kSoftRenderLabelHold = 2.0;
    static constexpr double kSoftRenderLabelFade = 0.2;
    // The hotkey list's entry whose shortcut the surround tool tips show.
    static constexpr size_t kSurroundHotKeyIndex = 6;
    // The on-screen tutorial's layout code for the surround set-up balloons.
    static constexpr int64_t kSurroundTutorialLayout = 3;

    OVEffectsViewController();
    ~OVEffectsViewController() override;

    // Registers the storyboard "OVEffects" whose initial controller is this class.
    static void registerStoryboard();

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    // The router's contract.
    void clearCollection() override;
    void stopAudioLevelTimer() override;
    void scrollToFirstActiveEffect() override;

    // Level meters.
    void startAudioLevelTimer();
    void audioLevelTimerFire();
    void setUpLevelIndicators();
    void setUpAppearance();
    void updateLevelGradients();

    // Spatial surround is offered only when this holds.
    bool isSpatialSurroundAvailable();
    std::optional<std::vector<std::string>> exclusiveEffectsAtIndex(int index);

    // Model callbacks.
    void effectStateChanged();
    void surroundStateChanged();
    // Holds no panel: the router's looks follow the product's power while no panel is shown.
    static void effectsPowerChanged(bool isOn);
    void effectValueChanged(const std::string& identifier, float value);
    void surroundModelChanged(OV3DModelEvents event);

    // The surround section.
    void threeDButtonClick(ui::ActionTarget* sender);
    void spatialButtonClick(ui::ActionTarget* sender);
    void surroundSliderAction(ui::ActionTarget* sender);
    // The selector "threeDExpandButton:" (the outlet has the name here).
    void threeDExpandButtonAction(ui::ActionTarget* sender);
    void openHeadphoneAlertAction(ui::ActionTarget* sender);
    void softRenderClick(ui::ActionTarget* sender);
    void closeButtonClicked(ui::ActionTarget* sender);
    void viewDidScroll(const fnd::Value& userInfo);
    void didChange3DSurrondType(const fnd::Value& userInfo);
    void layoutSurroundSections();
    void update3DSection();
    void updateSpatialSection();
    void updateHeadphoneNotice();
    void updateSomeSpeakersLabel();
    void updateSoftRenderButton();
    void updateSoftRenderState(bool animated);
    void flashSoftRenderLabels();
    void setUpSurroundModel();
    void setUpSurroundControls();
    void setUpSomeSpeakersLabel();
    void setUpHeadphoneButton();
    void setUpUnsupportedEffectAlert();
    void register3DToolTip();
    void registerSpatialToolTip();
    void applySurroundSliderValue(OVGenericCircularSlider& slider);
    void showHeadphoneAlert();
    // The headphone notice has no action button.
    void popOverActionClicked() override {}

    // The tile row: the collection's questions.
    int numberOfItemsForCollectionView(ui::CollectionView& collectionView) override;
    std::shared_ptr<ui::CollectionViewItem> itemAtIndex(int index, ui::CollectionView& collectionView) override;
    std::optional<ui::Size> collectionViewCellSize(ui::CollectionView& collectionView, int index) override;
    std::optional<ui::Color> collectionViewBackgroundColor() override;
    void boundsDidChange() override {}

    // The tiles' reports.
    void effectButtonClicked(int index) override;
    void effectSliderChanged(int index, float value) override;
    void effectSliderScrolled(int index, double verticalDelta) override;
    void pitchPrecisionChanged(float value) override;

    // The tile row's refreshes.
    void selectEffect(int index);
    void toggleEffect(int index);
    void refreshTileImages();
    void resetTileImage(int index);
    void resetExclusiveTiles(const std::vector<std::string>& identifiers);
    void updatePitchText();
    void updatePitchPrecisionSlider();

    OVEffectsVM& effectsVM() { return *effectsVM_; }
    const std::shared_ptr<OVCollectionViewController>& collectionVC() const { return collectionVC_; }
    const std::shared_ptr<OV3DModel>& surroundVM() const { return surroundVM_; }
    const std::shared_ptr<fnd::Timer>& audioLevelTimer() const { return audioLevelTimer_; }
    bool threeDTapped() const { return threeDTapped_; }
    bool spatialTapped() const { return spatialTapped_; }
    bool headphoneFullModeState() const { return headphoneFullModeState_; }
    const std::shared_ptr<ui::ViewController>& headPhoneAlertPopOver() const { return headPhoneAlertPopOver_; }
    // The tile the row shows at an index, when it shows one of that class.
    OVEffectsCollectionViewItem* tileAtIndex(int index) const;
    // The text of a key of the strings table, the key itself where the table has none.
    static std::string localized(std::string_view key);
    OVPitchCollectionViewItem* pitchTile() const;

    // Outlets.
    std::shared_ptr<ui::Button> tutorButton;
    std::shared_ptr<ui::View> threeDCirclesBGView;
    std::shared_ptr<ui::View> threeDBGView;
    std::shared_ptr<ui::Button> softRenderButton;
    std::shared_ptr<ui::TextField> softRenderLabel;
    std::shared_ptr<ui::TextField> softRenderOnOffLabel;
    std::shared_ptr<OVLayerButton> threeDButton;
    std::shared_ptr<OVCustomTextButton> threeDExpandButton;
    std::shared_ptr<ui::Button> threeDSurroundTextButton;
    std::shared_ptr<OVGenericCircularSlider> threeDSurroundSlider;
    std::shared_ptr<OVLayerButton> spatialSurroundButton;
    std::shared_ptr<OVCustomTextButton> spatialSurroundExpandButton;
    std::shared_ptr<ui::Button> spatialNextArrowButton;
    std::shared_ptr<ui::Button> spatialTextButton;
    std::shared_ptr<OVGenericCircularSlider> spatialSurroundSlider;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::TextField> someSpeakersLabel;
    std::shared_ptr<OVImageButton> headphoneButton;
    std::shared_ptr<ui::Button> surroundNextArrowButton;
    std::shared_ptr<ui::LayoutConstraint> textToIconNormalVerticalSpace;
    std::shared_ptr<ui::LayoutConstraint> textToIconSelectedVerticalSpace;
    std::shared_ptr<ui::LayoutConstraint> spatialSurroundTextToIconNormalVerticalSpace;
    std::shared_ptr<ui::LayoutConstraint> spatialSurroundTextToIconSelectedVerticalSpace;
    std::shared_ptr<OVCustomBackgroundView> leftIndicatorView;
    std::shared_ptr<OVCustomBackgroundView> centerIndicatorView;
    std::shared_ptr<OVCustomBackgroundView> rightIndicatorView;
    std::shared_ptr<OVVolumeLevelIndicator> leftVolumeLevelSlider;
    std::shared_ptr<OVVolumeLevelIndicator> rightVolumeLevelSlider;
    std::shared_ptr<OVHorizontalOnePixelLine> onePixelLine;
    std::shared_ptr<ui::View> unsupportedEffectAlertView;
    std::shared_ptr<ui::TextField> unsupportedEffectAlertTextField;
    std::shared_ptr<ui::Button> unsupportedEffectAlertCloseButton;
    std::shared_ptr<ui::ImageView> disabled3DImageView;
    std::shared_ptr<ui::ImageView> disabledSpatialSurroundImageView;
    std::shared_ptr<ui::View> collectionViewContainer;
    std::shared_ptr<ui::LayoutConstraint> effectsSectionSpacingTo3DSection;
    std::shared_ptr<ui::LayoutConstraint> spatialSurroundToContainerLeftSpacing;
    std::shared_ptr<ui::LayoutConstraint> spatialSurroundTo3DSurroundLeftSpacing;
    std::shared_ptr<OVHorizontalOnePixelLine> verticalSeparator;
    std::shared_ptr<ui::LayoutConstraint> surroundBackgroundWidth;

private:
    struct Facts;
    // The surround effect of the active list, none without one.
    OVSurroundEffect* surroundEffect() const;
    bool surroundOn();
    int64_t spatialMode() const;
    bool surroundSupported();
    bool listedMac();
    bool internalOutput() const;
    // Some speaker channel of the surround effect stores 0 (channels 4 and 5 skipped in spatial mode).
    bool speakerSilenced(bool spatial);
    void setSomeSpeakersLabelShown(bool shown);
    void refreshSection(Facts& facts, bool spatial);
    // The intensity the surround effect stores for a knob's mode, 0 when it is not a number.
    float storedIntensity(int64_t mode) const;
    void showSurroundTutorial(bool spatial);
    void switchSurround(bool spatial);
    void registerSurroundToolTip(bool spatial);
    void postSelection();
    void buildScene(ui::View& root);
    void buildSurroundSection(ui::View& section, bool spatial);
    void buildMeters(ui::View& root);
    void buildUnsupportedNotice(ui::View& root);
    void addCollectionView();
    using Handler = std::function<void(OVEffectsViewController&, const fnd::Value&)>;
    void observe(std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>>& into, const std::string& name,
                 const void* object, Handler handler);
    std::shared_ptr<OVEffectsViewController> self();

    std::shared_ptr<OVVolumeBoostVM> volumeBoostVM_;
    std::shared_ptr<fnd::Timer> audioLevelTimer_;
    std::shared_ptr<OVCollectionViewController> collectionVC_;
    std::unique_ptr<OVEffectsVM> effectsVM_;
    std::shared_ptr<OV3DModel> surroundVM_;
    bool headphoneFullModeState_ = false;
    bool threeDTapped_ = false;
    bool spatialTapped_ = false;
    std::shared_ptr<ui::ViewController> headPhoneAlertPopOver_;
    // Appearance to disappearance.
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> appearanceObservations_;
    // Load to release.
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> loadObservations_;
    // The soft-rendering labels' fade of the latest flash; an earlier flash's fade does nothing.
    uint64_t softRenderFlash_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
