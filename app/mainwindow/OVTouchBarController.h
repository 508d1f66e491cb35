#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVCustomTouchBarButton;
class OVCustomisedScrollView;
class OVEQPreset;
class OVEffectsVM;
class OVEqualizerVM;
class OVOrvoSlider;
class OVVolumeBoostVM;

namespace ui {
class Button;
class CollectionView;
class PopoverTouchBarItem;
class TouchBarDelegate;
class TouchBarItem;
class View;
} // namespace ui

// The main window's Touch Bar (class "OVTouchBarController"): the product icon (effects on or off), the boost
// slider, the 3D and spatial surround buttons, and the Effects and Equalizer pop-overs, each a label and a strip of
// the catalogue's effects or of the presets. It makes every item on request, follows the effects, equalizer and
// boost view models, and turns touches into the same actions the panels run. No hardware shows the bar here; it is
// built and kept in step all the same. Main thread only.
class OVTouchBarController : public ui::ActionTarget,
                             public ui::CollectionViewDataSource,
                             public ui::CollectionViewDelegate,
                             public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kNibName = "OVTouchBarEqualizerView";
    static constexpr const char* kSurroundTypeFXSupportStateChangedNotification =
        "ovSurroundTypeFXSupportStateChangedNotification";
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kIconOnImage = "Status_bar_Orvoeffects";
    static constexpr const char* kIconOffImage = "Statusbar_OrvoeffectsOFF";
    // What a press on the icon shows at once, before the switch's own notice redraws it.
    static constexpr const char* kIconPressedOffImage = "touchbar_orvo_effects_off";
    static constexpr const char* kIconPressedOnImage = "touchbar_orvo_effects_on";
    static constexpr const char* kEqualizerTitle = "Equalizers";
    static constexpr const char* kEffectsTitle = "Effects";
    static constexpr const char* kEqualizerCustomizationLabel = "Equalizer";
    static constexpr const char* kSpatialTitle = "Spatial Surround";
    static constexpr const char* kThreeDTitle = "3D Surround";
    static constexpr double kTitleFontSize = 15.0;
    static constexpr double kLabelFontSize = 16.0;
    static constexpr double kStripItemWidth = 130.0;
    static constexpr double kStripItemHeight = 28.0;
    static constexpr float kSliderVisibilityPriority = 1000.0f;
    // The effect strip's pictures, by catalogue position.
    static const std::vector<std::string>& effectImageNames();

    // Colours; the rest are the theme's Touch Bar colours.
    static constexpr ui::Color kLabelColor = ui::Color::white(0.34375);
    static constexpr ui::Color kSliderTrackFill = ui::Color::rgb(0.14453125, 0.15625, 0.1640625, 1.0);

    // What the controller reaches outside the view models; tests replace it.
    struct Services {
        // The view models' own services.
        OVEffectsPanelsServices viewModels;
        // Moves the system-wide player to the surround mode (0 stereo, 1 multichannel), then reloads the automatic
        // equalizer. Empty: the director's system player, when there is one.
        std::function<void(int64_t mode)> switchSystemPlayerSurroundMode;

        static const Services& shared();
        static void setShared(Services services);
    };

    OVTouchBarController();
    ~OVTouchBarController() override;
    OVTouchBarController(const OVTouchBarController&) = delete;
    OVTouchBarController& operator=(const OVTouchBarController&) = delete;

    // The main bar, in order: icon, volume slider, 3D, spatial, Effects, Equalizer.
    static const std::vector<std::string>& defaultItemIdentifiers();
    static const std::vector<std::string>& mainItemIdentifiers() { return defaultItemIdentifiers(); }
    // The text in the title style: the colour, the 15-point regular font, tail truncation, centred.
    static ui::AttributedString attributedTitle(const std::string& text, ui::Color color);

    // Not owned: the main window controller; it also becomes the delegate of the pop-over bars.
    ui::TouchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(ui::TouchBarDelegate* delegate) { delegate_ = delegate; }
    // The item for an identifier, or none for one that is not the bar's.
    virtual std::shared_ptr<ui::TouchBarItem> makeItem(const std::string& identifier);

    // Looks, by item identifier (3D for any identifier that is not the equalizer's, the effects' or spatial's).
    void applyStateLook(const std::string& identifier);
    void applyDisabledLook(const std::string& identifier);
    void enableControls();
    void disableControls();
    void updateOrvoIcon();
    void updateVolumeSlider();
    // The preset strip's list, from the settings store's preset store.
    void reloadPresets();
    void reloadStrip();

    // Actions (the sender is the touched control).
    void changeVolumeState(ui::ActionTarget* sender);
    void changeVolume(ui::ActionTarget* sender);
    void change3DState(ui::ActionTarget* sender);
    void changeSpatialSurroundState(ui::ActionTarget* sender);
    void showPopOver(ui::ActionTarget* sender);
    void selectEqualizer(ui::ActionTarget* sender);
    void selectEffect(ui::ActionTarget* sender);
    void surroundTypeFXSupportStateChanged();

    // The strip.
    int collectionViewNumberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewItem>
    collectionViewItemForRepresentedObjectAtIndexPath(ui::CollectionView& collectionView,
                                                      const ui::IndexPath& path) override;
    std::optional<ui::Size> collectionViewLayoutSizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                       ui::CollectionViewFlowLayout& layout,
                                                                       const ui::IndexPath& path) override;

    // The outlets the nib fills.
    std::shared_ptr<ui::View> volumeContainer;
    std::shared_ptr<OVOrvoSlider> volumeSlider;
    std::shared_ptr<OVCustomisedScrollView> scrollView;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<ui::View> equalizerView;
    std::shared_ptr<OVCustomTouchBarButton> equalizerButton;
    std::shared_ptr<ui::View> effectsView;
    std::shared_ptr<OVCustomTouchBarButton> effectsButton;
    std::shared_ptr<ui::Button> orvoIconButton;
    std::shared_ptr<OVCustomTouchBarButton> surronding3DButton;
    std::shared_ptr<OVCustomTouchBarButton> surroundingSpatialButton;
    // The last items made of their kind.
    std::shared_ptr<ui::TouchBarItem> orvoIconTouchBarItem;
    std::shared_ptr<ui::PopoverTouchBarItem> eqPopoverItem;
    std::shared_ptr<ui::PopoverTouchBarItem> effectPopoverItem;

    const std::shared_ptr<OVVolumeBoostVM>& volumeBoostVM() const { return volumeBoostVM_; }
    const std::shared_ptr<OVEqualizerVM>& equalizerVM() const { return equalizerVM_; }
    const std::shared_ptr<OVEffectsVM>& effectsVM() const { return effectsVM_; }
    const std::optional<std::vector<std::shared_ptr<OVEQPreset>>>& availablePresets() const {
        return availablePresets_;
    }
    // True while the strip shows presets, false while it shows effects.
    bool isEqualizerView() const { return isEqualizerView_; }

    // Registers the nib's builder (done by the first controller made).
    static void registerNib();

private:
    void setUp();
    std::shared_ptr<ui::PopoverTouchBarItem> makePopoverItem(const std::string& identifier, bool equalizer);
    std::shared_ptr<ui::TouchBarItem> makeLabelItem(const std::string& identifier);
    bool orvoState() const;
    bool threeDState() const;
    int64_t surroundMode() const;
    void switchSurround(int64_t mode);
    void postSelection(const std::string& identifier);
    OVCustomTouchBarButton* buttonFor(const std::string& identifier) const;
    static std::string titleFor(const std::string& identifier);

    ui::TouchBarDelegate* delegate_ = nullptr;
    std::shared_ptr<OVVolumeBoostVM> volumeBoostVM_;
    std::shared_ptr<OVEqualizerVM> equalizerVM_;
    std::shared_ptr<OVEffectsVM> effectsVM_;
    std::optional<std::vector<std::shared_ptr<OVEQPreset>>> availablePresets_;
    bool isEqualizerView_ = true;
    std::shared_ptr<fnd::NotificationCenter::Observation> surroundSupportObservation_;
};
