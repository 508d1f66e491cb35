/*
 * Runs the Touch Bar's volume, surround, equalizer and effects controls. The constructor loads a
 * nib whose builder makes the views and ties their actions to the controller; setUp() then creates
 * the view models, whose callbacks repaint those views. makeItem() wraps the finished views in
 * Touch Bar items by identifier. The equalizer and effects pop-overs share one scrolling strip
 * whose content follows isEqualizerView_, so that flag has to be set before reloadStrip(). Button
 * actions change state through action objects or a view model, and the looks are then read back
 * from the view models.
 */
#include "app/mainwindow/OVTouchBarController.h"

#include "app/controls/OVCustomisedScrollView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVThemeColor.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectType.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/OVCustomTouchBarButton.h"
#include "app/mainwindow/OVTouchBarCollectionViewItem.h"
#include "app/mainwindow/OVTouchBarIdentifiers.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/PopoverTouchBarItem.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/TouchBarItem.h"

#include <any>
#include <cctype>
#include <set>

namespace ids = OVTouchBarIdentifiers;

namespace {

// The nib's sizes: the bar is 30 points high; the pop-over buttons and the strip's buttons are 130 wide.
constexpr ui::Rect kIconFrame{0, 0, 40, 30};
constexpr ui::Rect kVolumeContainerFrame{0, 0, 200, 30};
// Centred in the container: 8 + 184 + 8 gives its width of 200, and 4 + 22 + 4 its height of 30.
constexpr ui::Rect kVolumeSliderFrame{8, 4, 184, 22};
constexpr ui::Rect kButtonFrame{0, 0, 130, 30};
constexpr ui::Rect kScrollFrame{0, 0, 560, 30};
// Tells the two pop-over buttons apart in showPopOver(); the equalizer's button carries 0.
constexpr int kEffectsButtonTag = 1;

OVTouchBarController::Services& sharedServices() {
    // Built on first use. setShared() assigns into this same object, so a reference handed out
    // earlier by shared() stays valid and sees the new values.
    static OVTouchBarController::Services services;
    return services;
}

std::string localized(const std::string& key) {
    const auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself is shown, so keys should be readable text.
    return bundle ? bundle->localizedString(key) : key;
}

// Every word starting with a capital letter, as the strip's effect titles read.
std::string capitalized(std::string text) {
    // "night MODE" becomes "Night Mode". Inside a word, bytes from 0x80 up are left alone, so the
    // later bytes of a UTF-8 letter are not changed. The cast to unsigned char matters because
    // isspace(), toupper() and tolower() are undefined for negative values other than EOF.
    bool wordStart = true;
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            wordStart = true;
        } else if (wordStart) {
            c = static_cast<char>(std::toupper(byte));
            wordStart = false;
        } else if (byte < 0x80) {
            c = static_cast<char>(std::tolower(byte));
        }
    }
    return text;
}

// Target, action and tag are set together here; the tag matters to showPopOver(), while the
// surround buttons just pass 0.
std::shared_ptr<OVCustomTouchBarButton> makeButton(OVTouchBarController& owner, ui::Action action, int tag) {
    auto button = std::make_shared<OVCustomTouchBarButton>(kButtonFrame);
    button->setTarget(&owner);
    button->setAction(std::move(action));
    button->setTag(tag);
    return button;
}

// A strip button whose look follows the strip's selection; the active preset of a switched-off equalizer keeps a
// grey mark instead of the lit look, whenever the strip selects it again.
class StripItem : public OVTouchBarCollectionViewItem {
public:
    void setSelected(bool selected) override {
        // The base class paints the ordinary selected look first. The grey title and bezel go on
        // top of it; in the other order the base class would paint over them.
        OVTouchBarCollectionViewItem::setSelected(selected);
        if (selected && dimmedWhenSelected && button()) {
            button()->setAttributedTitle(
                OVTouchBarController::attributedTitle(button()->title(), OVThemeColor::touchBarTitleAlt()));
            button()->setBezelColor(OVThemeColor::touchBarBezelAlt());
        }
    }
    // Read inside setSelected(), so it has to be set before that call. The controller sets it for
    // presets and effects alike, so an item that moves from one kind to the other carries no old
    // value along.
    bool dimmedWhenSelected = false;
};

std::shared_ptr<ui::View> holding(const std::shared_ptr<ui::View>& content) {
    // The container takes the content's frame as its own, which fits because the buttons start at
    // 0, 0. A frame with an offset would be applied twice, once to the container and once to the
    // content inside it.
    auto view = std::make_shared<ui::View>(content->frame());
    view->addSubview(content);
    return view;
}

// The views of "OVTouchBarEqualizerView", made for the controller that loads it.
bool buildNib(ui::ActionTarget& owner) {
    // This runs from the body of the controller's constructor. The cast already works there, since
    // the object's dynamic type is the controller's by then, but members set up later, such as the
    // view models, are still empty. Any other kind of owner is refused.
    auto* controller = dynamic_cast<OVTouchBarController*>(&owner);
    if (!controller) {
        return false;
    }
    auto& c = *controller;
    c.orvoIconButton = std::make_shared<ui::Button>(kIconFrame);
    c.orvoIconButton->setBordered(false);
    c.orvoIconButton->setTarget(controller);
    c.orvoIconButton->setAction(ui::Action("changeVolumeState:", &OVTouchBarController::changeVolumeState));

    c.volumeContainer = std::make_shared<ui::View>(kVolumeContainerFrame);
    c.volumeSlider = std::make_shared<OVOrvoSlider>(kVolumeSliderFrame);
    c.volumeSlider->setTarget(controller);
    c.volumeSlider->setAction(ui::Action("changeVolume:", &OVTouchBarController::changeVolume));
    c.volumeContainer->addSubview(c.volumeSlider);

    c.surronding3DButton = makeButton(c, ui::Action("change3DState:", &OVTouchBarController::change3DState), 0);
    c.surroundingSpatialButton =
        makeButton(c, ui::Action("changeSpatialSurroundState:", &OVTouchBarController::changeSpatialSurroundState), 0);
    // Both pop-over buttons send the same action; the tag, 0 here and kEffectsButtonTag on the
    // next one, decides which pop-over opens.
    c.equalizerButton = makeButton(c, ui::Action("showPopOver:", &OVTouchBarController::showPopOver), 0);
    c.effectsButton = makeButton(c, ui::Action("showPopOver:", &OVTouchBarController::showPopOver), kEffectsButtonTag);
    // makePopoverItem() uses these containers as the collapsed look of the pop-overs, while the
    // buttons inside are still reached through their own members.
    c.equalizerView = holding(c.equalizerButton);
    c.effectsView = holding(c.effectsButton);

    c.scrollView = std::make_shared<OVCustomisedScrollView>(kScrollFrame);
    c.collectionView = std::make_shared<ui::CollectionView>(kScrollFrame);
    // The view is given the bare controller pointer as data source and delegate, so the destructor
    // has to take both back.
    c.collectionView->setDataSource(controller);
    c.collectionView->setDelegate(controller);
    c.collectionView->setBackgroundColors({ui::Color::clear()});
    // The strip's selection is the model's: touches go to the buttons, never select.
    c.collectionView->setSelectable(false);
    // One row that scrolls sideways, as the bar is one control high.
    c.collectionView->collectionViewLayout().setScrollDirection(
        ui::CollectionViewFlowLayout::ScrollDirection::Horizontal);
    c.collectionView->collectionViewLayout().setItemSize(
        {OVTouchBarController::kStripItemWidth, OVTouchBarController::kStripItemHeight});
    // The factory makes StripItem objects, which is the type the data source casts to. It captures
    // nothing, so it does not depend on this controller's lifetime.
    c.collectionView->registerItemFactory(OVTouchBarCollectionViewItem::kItemIdentifier, [] {
        auto item = std::make_shared<StripItem>();
        auto button = std::make_shared<OVCustomTouchBarButton>(
            ui::Rect{0, 0, OVTouchBarController::kStripItemWidth, OVTouchBarController::kStripItemHeight});
        // One object is both the item's button and its view: colouring the button changes what the
        // strip shows directly.
        item->setButton(button);
        item->setView(button);
        return item;
    });
    c.scrollView->setDocumentView(c.collectionView);
    return true;
}

} // namespace

const OVTouchBarController::Services& OVTouchBarController::Services::shared() {
    return sharedServices();
}

void OVTouchBarController::Services::setShared(Services services) {
    sharedServices() = std::move(services);
}

const std::vector<std::string>& OVTouchBarController::effectImageNames() {
    // The order has to match the effect catalogue, since the strip looks a picture up by the
    // effect's index. An effect beyond the end of this list gets no picture.
    static const std::vector<std::string> names = {"ambience_normal_touchbar", "fidelity_normal_touchbar",
                                                   "night_mode_normal_touchbar", "spatial stereo_normal_touchbar",
                                                   "pitch_normal_touchbar"};
    return names;
}

const std::vector<std::string>& OVTouchBarController::defaultItemIdentifiers() {
    return ids::defaultItemIdentifiers();
}

void OVTouchBarController::registerNib() {
    // Each controller's constructor comes through here, but the builder is registered just once
    // per name.
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

OVTouchBarController::OVTouchBarController() {
    // The order counts: the builder must be registered before loading, and the views must exist
    // before setUp() enables or disables them. The strip comes last, because its selection is read
    // from the view models.
    registerNib();
    ui::Nib::loadNibNamed(kNibName, *this);
    setUp();
    applyStateLook(ids::kThreeD);
    applyStateLook(ids::kSpatialSurround);
    reloadStrip();
}

OVTouchBarController::~OVTouchBarController() {
    // The observer's callback holds this controller, so it goes first, before anything that the
    // callback reads is torn down.
    surroundSupportObservation_.reset();
    // The collection view is shared, by the scroll view among others, and may outlive the
    // controller. Clearing both pointers keeps it from calling back into a destroyed object.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
    volumeBoostVM_.reset();
    effectsVM_.reset();
    equalizerVM_.reset();
    availablePresets_.reset();
}

void OVTouchBarController::setUp() {
    const OVEffectsPanelsServices& services = Services::shared().viewModels;
    volumeBoostVM_ = std::make_shared<OVVolumeBoostVM>(services);
    effectsVM_ = std::make_shared<OVEffectsVM>(services);
    equalizerVM_ = std::make_shared<OVEqualizerVM>(services);
    // The surround support notice does not come through a view model, so it is observed directly.
    // The observation is kept in a member because the destructor has to end it before the captured
    // pointer goes stale.
    surroundSupportObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kSurroundTypeFXSupportStateChangedNotification, nullptr, nullptr,
        [this](const auto&) { surroundTypeFXSupportStateChanged(); });

    // The view models belong to this controller and go before it, so their callbacks may hold it plainly.
    volumeBoostVM_->setValueChangeCallback([this](OVVolumeBoostVMEvent) { updateVolumeSlider(); });
    // The list of effects passed in is not used: each look is read afresh from the view model. The
    // strip is reloaded just while it shows effects, as showPopOver() reloads it anyway when it
    // switches content.
    effectsVM_->setEffectStateChangeCallback([this](const std::vector<std::string>&) {
        applyStateLook(ids::kEffectsPopover);
        applyStateLook(ids::kThreeD);
        applyStateLook(ids::kSpatialSurround);
        if (!isEqualizerView_) {
            reloadStrip();
        }
    });
    effectsVM_->setSurroundStateChangeCallback([this](int64_t) {
        applyStateLook(ids::kThreeD);
        applyStateLook(ids::kSpatialSurround);
        if (!isEqualizerView_) {
            reloadStrip();
        }
    });
    effectsVM_->setOrvoStateChangeCallback([this](bool on) {
        updateOrvoIcon();
        on ? enableControls() : disableControls();
    });
    // A switch of the equalizer's state also drops unfinished editing in the line model, where
    // there is one; other events leave the editing alone.
    equalizerVM_->setEqualizerStateChangeCallback([this](OVEqualizerVMEvent event) {
        if (event == OVEqualizerVMEvent::eqStateChangeEvent) {
            if (const std::shared_ptr<OVEqualizerLineVM>& line = equalizerVM_->getLineModel()) {
                line->discardEditing();
            }
        }
        applyStateLook(ids::kEqualizerPopover);
        // Done even while the strip shows effects. showPopOver() does not fetch the presets
        // itself, so the kept list has to be current before the equalizer's strip is opened.
        reloadPresets();
        if (isEqualizerView_) {
            reloadStrip();
        }
    });
    // The callbacks above report later changes; this call gives the controls their starting state.
    orvoState() ? enableControls() : disableControls();
}

ui::AttributedString OVTouchBarController::attributedTitle(const std::string& text, ui::Color color) {
    // Used by the bar's own buttons and by StripItem, so that they share font, centring and
    // truncation and differ in colour alone.
    ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = OVFont::defaultRegularFontWithSize(kTitleFontSize);
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    paragraph.setAlignment(ui::TextAlignment::Center);
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

// ---- State.

bool OVTouchBarController::orvoState() const {
    return OVDefaults::sharedDefaults()->orvoState();
}

bool OVTouchBarController::threeDState() const {
    // Reads as off when there is no view model.
    return effectsVM_ && effectsVM_->effect3DState();
}

int64_t OVTouchBarController::surroundMode() const {
    // 0 is the mode of the 3D button and 1 that of the spatial button. A missing view model, model
    // or mode gives 0, so this value alone does not say that surround is playing; callers pair it
    // with threeDState().
    if (!effectsVM_) {
        return 0;
    }
    const std::shared_ptr<OV3DModel>& model = effectsVM_->surroundModel();
    return model ? model->spatialSurroundMode().value_or(0) : 0;
}

OVCustomTouchBarButton* OVTouchBarController::buttonFor(const std::string& identifier) const {
    if (identifier == ids::kEqualizerPopover) {
        return equalizerButton.get();
    }
    if (identifier == ids::kEffectsPopover) {
        return effectsButton.get();
    }
    if (identifier == ids::kSpatialSurround) {
        return surroundingSpatialButton.get();
    }
    // The 3D button is the fallback for any other identifier, not just for its own, so callers
    // should pass one of the four button identifiers. The result is null when that button was not
    // made.
    return surronding3DButton.get();
}

std::string OVTouchBarController::titleFor(const std::string& identifier) {
    // Returns the key, not the shown text; callers pass it through localized(). As in buttonFor(),
    // an unmatched identifier ends at the 3D title.
    if (identifier == ids::kEqualizerPopover) {
        return kEqualizerTitle;
    }
    if (identifier == ids::kEffectsPopover) {
        return kEffectsTitle;
    }
    if (identifier == ids::kSpatialSurround) {
        return kSpatialTitle;
    }
    return kThreeDTitle;
}

void OVTouchBarController::applyStateLook(const std::string& identifier) {
    // Looks at the effects and the equalizer but not at orvoState(). That is why makeItem() and
    // makePopoverItem() call applyDisabledLook() after this when Orvo is off: the later call wins.
    OVCustomTouchBarButton* button = buttonFor(identifier);
    if (!button) {
        return;
    }
    // The bezel and the title are decided separately, because the spatial button can have a lit
    // title on an unlit bezel. With 3D on in mode 0, the 3D button is fully lit and the spatial
    // button has just its title lit; in mode 1 the spatial button is fully lit and the 3D button
    // is dull.
    bool on = false;
    bool titleOn = false;
    if (identifier == ids::kEqualizerPopover) {
        on = titleOn = equalizerVM_ && equalizerVM_->equalizerState();
    } else if (identifier == ids::kEffectsPopover) {
        on = titleOn = effectsVM_ && effectsVM_->getActiveEffectsCount() != 0;
    } else if (identifier == ids::kSpatialSurround) {
        const bool threeD = threeDState();
        on = threeD && surroundMode() == 1;
        // Spatial surround is a way of playing 3D surround: its title lights up with 3D in any mode.
        titleOn = threeD;
    } else {
        on = titleOn = threeDState() && surroundMode() == 0;
    }
    button->setBezelColor(on ? OVThemeColor::touchBarSelected() : OVThemeColor::touchBarButtonBezel());
    button->setAttributedTitle(attributedTitle(
        localized(titleFor(identifier)), titleOn ? OVThemeColor::touchBarTitle() : OVThemeColor::touchBarTitleOff()));
    button->setNeedsDisplay(true);
}

void OVTouchBarController::applyDisabledLook(const std::string& identifier) {
    OVCustomTouchBarButton* button = buttonFor(identifier);
    if (!button) {
        return;
    }
    // Sets colours and title alone; whether the button takes touches is up to disableControls()
    // and enableControls().
    button->setBezelColor(OVThemeColor::touchBarEqualizerBezel());
    button->setAttributedTitle(
        attributedTitle(localized(titleFor(identifier)), OVThemeColor::touchBarEqualizerTitle()));
    button->setNeedsDisplay(true);
}

void OVTouchBarController::enableControls() {
    if (volumeSlider) {
        volumeSlider->setEnabled(true);
    }
    // This has the last word on the slider: it reads orvoState() itself and disables the slider
    // again while that is false.
    updateVolumeSlider();
    for (const char* identifier : {ids::kThreeD, ids::kSpatialSurround, ids::kEqualizerPopover, ids::kEffectsPopover}) {
        if (OVCustomTouchBarButton* button = buttonFor(identifier)) {
            button->setEnabled(true);
            // Needed after enabling, because applyDisabledLook() replaced both the bezel colour
            // and the title, and neither comes back by itself.
            applyStateLook(identifier);
        }
    }
}

void OVTouchBarController::disableControls() {
    if (volumeSlider) {
        // Two separate settings: a slider whose boost is off is marked deactive too, yet stays
        // enabled so that it can still be moved.
        volumeSlider->setDeactiveState(true);
        volumeSlider->setEnabled(false);
    }
    for (const char* identifier : {ids::kThreeD, ids::kSpatialSurround, ids::kEqualizerPopover, ids::kEffectsPopover}) {
        if (OVCustomTouchBarButton* button = buttonFor(identifier)) {
            applyDisabledLook(identifier);
            button->setEnabled(false);
        }
    }
}

void OVTouchBarController::updateOrvoIcon() {
    // Reads the stored state, so a call made before a change has been stored still gives the old
    // picture.
    if (orvoIconButton) {
        orvoIconButton->setImage(ui::Image::named(orvoState() ? kIconOnImage : kIconOffImage));
    }
}

void OVTouchBarController::updateVolumeSlider() {
    if (!volumeSlider || !volumeBoostVM_) {
        return;
    }
    // Null when no gain effect is active or the active one is of another type. The slider then
    // keeps the maximum it had.
    auto* gainLift = dynamic_cast<OVGainLift*>(OVAction::activeEffect(oveffects::kGainLiftIdentifier));
    volumeSlider->setMinValue(1.0);
    if (gainLift) {
        volumeSlider->setMaxValue(gainLift->maximumValue());
    }
    // Set after both limits, so that the new value is placed within the current range and not the
    // previous one.
    volumeSlider->setDoubleValue(volumeBoostVM_->volumeLevel());
    volumeSlider->setDeactiveState(!volumeBoostVM_->volumeBoostState());
    // Either condition is enough: a controlled boost reported by the gain effect, or the
    // distortion mode from the defaults, which counts even without a gain effect.
    volumeSlider->setUseAlternateGradient((gainLift && gainLift->isControlledBoostOn()) ||
                                          OVDefaults::sharedDefaults()->hasDistortionMode());
    volumeSlider->setSliderTrackFillColor(kSliderTrackFill);
    volumeSlider->setShouldAddStroke(false);
    if (OVOrvoSliderCell* cell = volumeSlider->orvoCell()) {
        cell->setShouldAddInset(false);
    }
    // Comes last because it overrules the deactive state taken from the boost above: with Orvo off
    // the slider is deactive and disabled even if the boost is on.
    if (!orvoState()) {
        volumeSlider->setDeactiveState(true);
        volumeSlider->setEnabled(false);
    } else {
        volumeSlider->setEnabled(true);
    }
}

void OVTouchBarController::reloadPresets() {
    const std::shared_ptr<OVSettingsStore> store = Services::shared().viewModels.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    // Without a store the previous list is kept. The strip's item numbers are positions in this
    // list, so it should change just before a reload or while the strip shows effects.
    if (presets) {
        availablePresets_ = presets->allPresets();
    }
}

void OVTouchBarController::reloadStrip() {
    if (!collectionView) {
        return;
    }
    // Worked out from the model on each reload, never from touches. Effects can be active
    // together: with numbers 0 and 3 active the set holds {0, 0} and {0, 3}, the first number
    // being the section. With no preset list or no store the set stays empty.
    std::set<ui::IndexPath> selected;
    if (isEqualizerView_) {
        const std::shared_ptr<OVSettingsStore> store = Services::shared().viewModels.currentSettingsStore();
        if (availablePresets_ && store) {
            const std::string active = store->activePresetIdentifier();
            for (size_t i = 0; i < availablePresets_->size(); ++i) {
                // Presets are matched by identifier, so the active one is found wherever it stands
                // in the list.
                if ((*availablePresets_)[i]->presetIdentifier() == active) {
                    selected.insert({0, static_cast<int>(i)});
                }
            }
        }
    } else if (effectsVM_) {
        const auto count = static_cast<int>(OVEffectType::effectTypeCatalogue().size());
        for (int i = 0; i < count; ++i) {
            if (effectsVM_->isActiveIndexWithIndex(i)) {
                selected.insert({0, i});
            }
        }
    }
    // The selection is replaced before the reload; the data source then works out each item's
    // selected state from the same model, so the two agree.
    collectionView->setSelectionIndexPaths(std::move(selected));
    collectionView->reloadData();
}

void OVTouchBarController::surroundTypeFXSupportStateChanged() {
    // Both surround buttons depend on the same state and are repainted together. The strip is
    // reloaded whichever content it shows.
    applyStateLook(ids::kThreeD);
    applyStateLook(ids::kSpatialSurround);
    reloadStrip();
}

// ---- Items.

std::shared_ptr<ui::TouchBarItem> OVTouchBarController::makeItem(const std::string& identifier) {
    // Captures the identifier by reference, which is fine because the lambda is used within this
    // call alone.
    auto custom = [&](std::shared_ptr<ui::View> view) {
        auto item = std::make_shared<ui::TouchBarItem>(identifier);
        item->setView(std::move(view));
        return item;
    };
    if (identifier == ids::kOrvoIcon) {
        // The picture is set when the item is made, since the builder gives the icon button none.
        updateOrvoIcon();
        orvoIconTouchBarItem = custom(orvoIconButton);
        return orvoIconTouchBarItem;
    }
    if (identifier == ids::kVolumeSlider) {
        auto item = custom(volumeContainer);
        // Brings level, range and colours up to date, as the slider may have been idle since the
        // last change.
        updateVolumeSlider();
        item->setVisibilityPriority(kSliderVisibilityPriority);
        return item;
    }
    if (identifier == ids::kEqualizerPopover) {
        return makePopoverItem(identifier, true);
    }
    if (identifier == ids::kEffectsPopover) {
        return makePopoverItem(identifier, false);
    }
    if (identifier == ids::kThreeD || identifier == ids::kSpatialSurround) {
        auto item = custom(identifier == ids::kThreeD ? surronding3DButton : surroundingSpatialButton);
        // The state look goes on first and the disabled look replaces it when Orvo is off; the
        // other way round a switched-off bar would look live.
        applyStateLook(identifier);
        if (!orvoState()) {
            applyDisabledLook(identifier);
        }
        return item;
    }
    if (identifier == ids::kEqualizerLabel || identifier == ids::kEffectsLabel) {
        return makeLabelItem(identifier);
    }
    // Both identifiers wrap the same scroll view. Which content it shows is not decided here but
    // by isEqualizerView_, which showPopOver() sets before it opens a pop-over.
    if (identifier == ids::kEqualizerScrollView || identifier == ids::kEffectsScrollView) {
        return custom(scrollView);
    }
    // An identifier that matches none of the above has no item.
    return nullptr;
}

std::shared_ptr<ui::PopoverTouchBarItem> OVTouchBarController::makePopoverItem(const std::string& identifier,
                                                                               bool equalizer) {
    // The item is remembered in a member as well as returned, because showPopOver() needs it later
    // to open the pop-over.
    auto item = std::make_shared<ui::PopoverTouchBarItem>(identifier);
    (equalizer ? eqPopoverItem : effectPopoverItem) = item;
    item->setCustomizationLabel(equalizer ? kEqualizerCustomizationLabel : kEffectsTitle);
    item->setShowsCloseButton(true);
    OVCustomTouchBarButton* button = equalizer ? equalizerButton.get() : effectsButton.get();
    if (button) {
        button->setTitle(localized(equalizer ? kEqualizerTitle : kEffectsTitle));
    }
    // Sets the styled title and the bezel; as in makeItem(), the disabled look must come after it.
    applyStateLook(identifier);
    if (!orvoState()) {
        applyDisabledLook(identifier);
    }
    if (equalizer) {
        // Fetches the list that the strip shows; until it has been fetched the equalizer's strip
        // is empty. The effects need no such step, as they come from a fixed catalogue.
        reloadPresets();
    }
    item->setCollapsedRepresentation(equalizer ? equalizerView : effectsView);
    auto bar = std::make_shared<ui::TouchBar>();
    // The inner bar gets its delegate from delegate_ at this moment, so that member should be set
    // before the item is made.
    bar->setDelegate(delegate_);
    // The title label stands in front of the strip in both pop-overs; the identifiers differ,
    // though the scroll view behind them is the same.
    if (equalizer) {
        bar->setDefaultItemIdentifiers({ids::kEqualizerLabel, ids::kEqualizerScrollView});
    } else {
        bar->setDefaultItemIdentifiers({ids::kEffectsLabel, ids::kEffectsScrollView});
    }
    item->setPopoverTouchBar(std::move(bar));
    return item;
}

std::shared_ptr<ui::TouchBarItem> OVTouchBarController::makeLabelItem(const std::string& identifier) {
    // Any identifier other than the equalizer's label gives the effects title; makeItem() passes
    // just the two label identifiers.
    auto label =
        ui::TextField::labelWithString(localized(identifier == ids::kEqualizerLabel ? kEqualizerTitle : kEffectsTitle));
    label->setEditable(false);
    label->setTextColor(kLabelColor);
    label->setFont(OVFont::defaultRegularFontWithSize(kLabelFontSize));
    label->setAlignment(ui::TextAlignment::Center);
    auto item = std::make_shared<ui::TouchBarItem>(identifier);
    item->setView(std::move(label));
    return item;
}

// ---- The strip.

int OVTouchBarController::collectionViewNumberOfItemsInSection(ui::CollectionView&, int) {
    // Has to count the same list that reloadStrip() numbers its selection by, or the selection
    // would point at the wrong items. The answer is 0 while no presets have been fetched.
    if (isEqualizerView_) {
        return availablePresets_ ? static_cast<int>(availablePresets_->size()) : 0;
    }
    return static_cast<int>(OVEffectType::effectTypeCatalogue().size());
}

std::shared_ptr<ui::CollectionViewItem>
OVTouchBarController::collectionViewItemForRepresentedObjectAtIndexPath(ui::CollectionView& view,
                                                                        const ui::IndexPath& path) {
    // The cast succeeds for items made by the factory in buildNib(). Anything else comes out as
    // null and is returned as such.
    auto item = std::dynamic_pointer_cast<StripItem>(
        view.makeItemWithIdentifier(OVTouchBarCollectionViewItem::kItemIdentifier, path));
    if (!item || !item->button()) {
        return item;
    }
    const int index = path.item;
    OVCustomTouchBarButton& button = *item->button();
    button.setTarget(this);
    // The tag carries the position to selectEffect(), which has no other way to tell which effect
    // was touched.
    button.setTag(index);
    if (isEqualizerView_) {
        // The list can be missing or shorter than the position asked for; the item then goes back
        // without new content instead of reading past the end.
        if (!availablePresets_ || index < 0 || static_cast<size_t>(index) >= availablePresets_->size()) {
            return item;
        }
        const std::shared_ptr<OVEQPreset>& preset = (*availablePresets_)[static_cast<size_t>(index)];
        button.setTitle(localized(preset->presetName()));
        // The title and this flag are set before setSelected() below, which restyles the present
        // title and picks colours and alignment by the flag.
        item->setIsEqualizerItem(true);
        button.setShouldCustomize(false);
        // Effects have pictures and presets do not, so anything left from an effect is cleared
        // when the item is used again.
        button.setImage(nullptr);
        button.setAlternateImage(nullptr);
        button.setAction(ui::Action("selectEqualizer:", &OVTouchBarController::selectEqualizer));
        // The preset itself travels with the cell. selectEqualizer() reads it from there instead
        // of looking the position up in a list that may have changed.
        button.cell()->setRepresentedObject(preset);
        const std::shared_ptr<OVSettingsStore> store = Services::shared().viewModels.currentSettingsStore();
        const bool selected = store && preset->presetIdentifier() == store->activePresetIdentifier();
        // True while the equalizer is off: the active preset is still marked, but in grey. It has
        // to be set before setSelected().
        item->dimmedWhenSelected = !(equalizerVM_ && equalizerVM_->equalizerState());
        item->setSelected(selected);
        return item;
    }
    const auto& catalogue = OVEffectType::effectTypeCatalogue();
    if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) {
        return item;
    }
    // An effect without a name gets an empty key. The capitals are put in after translation, so
    // they apply to the text that is shown.
    button.setTitle(capitalized(localized(catalogue[static_cast<size_t>(index)]->effectName().value_or(""))));
    const std::shared_ptr<ui::Image> picture = static_cast<size_t>(index) < effectImageNames().size()
                                                   ? ui::Image::named(effectImageNames()[static_cast<size_t>(index)])
                                                   : nullptr;
    button.setImage(picture);
    button.setAlternateImage(picture);
    item->setIsEqualizerItem(false);
    // An effect that is selected is an active one, so it gets the full look; this also clears a
    // mark left by a preset.
    item->dimmedWhenSelected = false;
    button.setShouldCustomize(true);
    button.setAction(ui::Action("selectEffect:", &OVTouchBarController::selectEffect));
    // Lets go of a preset the cell may still hold from an earlier use.
    button.cell()->setRepresentedObject(std::any{});
    const bool selected = effectsVM_ && effectsVM_->isActiveIndexWithIndex(index);
    item->setSelected(selected);
    if (selected) {
        button.setImage(button.alternateImage());
    }
    button.setAlphaValue(1.0);
    return item;
}

std::optional<ui::Size> OVTouchBarController::collectionViewLayoutSizeForItemAtIndexPath(ui::CollectionView&,
                                                                                         ui::CollectionViewFlowLayout&,
                                                                                         const ui::IndexPath&) {
    return ui::Size{kStripItemWidth, kStripItemHeight};
}

// ---- Actions.

void OVTouchBarController::changeVolumeState(ui::ActionTarget*) {
    // Read once, before anything changes, since the action below flips it. If Orvo is on, the
    // pressed-off picture appears, the controls are disabled and the action is created with false.
    const bool on = orvoState();
    if (orvoIconButton) {
        orvoIconButton->setImage(ui::Image::named(on ? kIconPressedOffImage : kIconPressedOnImage));
    }
    // The controls react before the action runs. When the state callback from setUp() fires, it
    // sets icon and controls again from the stored state.
    on ? disableControls() : enableControls();
    OVOrvoStateChangeAction action(!on);
    action.setShouldUpdateRemote(true);
    action.execute();
}

void OVTouchBarController::changeVolume(ui::ActionTarget*) {
    if (!volumeSlider || !volumeBoostVM_) {
        return;
    }
    // The level goes in first and the boost state is read afterwards, so the slider's look
    // reflects the state that belongs to the new level.
    volumeBoostVM_->setVolumeLevel(volumeSlider->doubleValue());
    volumeSlider->setDeactiveState(!volumeBoostVM_->volumeBoostState());
}

void OVTouchBarController::switchSurround(int64_t mode) {
    // The surround change is reported as coming from the effects view model, not from this
    // controller.
    const void* executor = effectsVM_.get();
    auto run = [executor](bool on) {
        OVEffectsStateAction action(on, std::string(oveffects::kSurroundSoundIdentifier));
        action.setWithExecutor(executor);
        action.execute();
    };
    // The button of the mode that plays switches surround off; otherwise surround goes on in the button's mode.
    if (threeDState() && surroundMode() == mode) {
        run(false);
    } else {
        run(true);
        // Asked again after switching on, because surround may have come up in the other mode. If
        // it is already in the wanted mode, neither the effect nor the player is touched.
        if (surroundMode() != mode) {
            if (auto* surround =
                    dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(oveffects::kSurroundSoundIdentifier))) {
                surround->applySurroundMode(mode);
            }
            // A supplied function takes the place of the system player entirely; the player is
            // asked just when there is none.
            if (const auto& switchPlayer = Services::shared().switchSystemPlayerSurroundMode) {
                switchPlayer(mode);
            } else if (const std::shared_ptr<OVSystemPlayer>& player = OrvoDirector::director().systemPlayer()) {
                // Handed to the player as its completion callback, so the automatic equalizer is
                // not reloaded directly from here. The flag it receives is ignored.
                auto reload = [](bool) { OrvoDirector::director().audioSystem().reloadAutoEQ(); };
                if (mode == 0) {
                    player->setStereoSurroundMode(reload);
                } else {
                    player->setMultichannelSurroundMode(reload);
                }
            }
        }
    }
    // Both buttons are repainted, since choosing one mode takes the lit bezel from the other.
    applyStateLook(mode == 0 ? ids::kThreeD : ids::kSpatialSurround);
    applyStateLook(mode == 0 ? ids::kSpatialSurround : ids::kThreeD);
    applyStateLook(ids::kEffectsPopover);
    postSelection(oveffects::kSurroundSoundIdentifier);
}

void OVTouchBarController::change3DState(ui::ActionTarget*) {
    switchSurround(0);
}

void OVTouchBarController::changeSpatialSurroundState(ui::ActionTarget*) {
    switchSurround(1);
}

void OVTouchBarController::postSelection(const std::string& identifier) {
    // The identifier is sent as an array of one, since the key stands for a list of effects.
    fnd::NotificationCenter::defaultCenter().post(
        kFXSelectionNotification, nullptr, fnd::Value{{kEffectIdentifiersKey, fnd::Value(fnd::Array{identifier})}});
}

void OVTouchBarController::showPopOver(ui::ActionTarget* sender) {
    const auto* control = dynamic_cast<const ui::Control*>(sender);
    // A sender that is null or not a control counts as tag 0 and so opens the equalizer.
    const int tag = control ? control->tag() : 0;
    if (tag == 0) {
        // Set before the reload, because the selection, the item count and the items themselves
        // depend on it.
        isEqualizerView_ = true;
        reloadStrip();
        if (eqPopoverItem) {
            eqPopoverItem->showPopover();
        }
        // -1 means that there is no active preset, and nothing is scrolled then. The index is also
        // checked against the store's count, so that no frame is asked for past the last preset.
        const int64_t index = equalizerVM_ ? equalizerVM_->indexOfActivePreset() : -1;
        const std::shared_ptr<OVSettingsStore> store = Services::shared().viewModels.currentSettingsStore();
        const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
        const int64_t count = presets ? static_cast<int64_t>(presets->allPresets().size()) : 0;
        // The strip is scrolled after its reload, so the frame belongs to the new content.
        if (index != -1 && index < count && collectionView && scrollView) {
            scrollView->contentView().scrollRectToVisible(collectionView->frameForItemAtIndex(static_cast<int>(index)));
        }
        return;
    }
    isEqualizerView_ = false;
    reloadStrip();
    if (effectPopoverItem) {
        effectPopoverItem->showPopover();
    }
    const int64_t active = effectsVM_ ? effectsVM_->getActiveEffectsCount() : 0;
    const auto count = static_cast<int64_t>(OVEffectType::effectTypeCatalogue().size());
    // A count of 0 leaves the strip where it is. Otherwise the first active effect is brought into
    // view: with effects 2 and 4 active, it scrolls to item 2. A nonzero count also proves that
    // effectsVM_ exists, so the next call needs no check of its own.
    if (active != 0 && active <= count && collectionView && scrollView) {
        const int64_t first = effectsVM_->getfirstActiveEffectIndex();
        scrollView->contentView().scrollRectToVisible(collectionView->frameForItemAtIndex(static_cast<int>(first)));
    }
}

void OVTouchBarController::selectEqualizer(ui::ActionTarget* sender) {
    const auto* control = dynamic_cast<const ui::Control*>(sender);
    // The pointer form of any_cast gives null for an empty or different content instead of
    // throwing.
    const auto* held =
        control ? std::any_cast<std::shared_ptr<OVEQPreset>>(&control->cell()->representedObject()) : nullptr;
    // Taken before the actions run: their notices reload the strip, which hands the sender's cell to another preset.
    const std::shared_ptr<OVEQPreset> preset = held ? *held : nullptr;
    if (preset) {
        // Choosing a preset while the equalizer is off also switches it on, and does so before the
        // preset changes.
        if (!(equalizerVM_ && equalizerVM_->equalizerState())) {
            OVEQStateChangeAction on(true);
            on.execute();
        }
        OVEQPresetChangeAction change(preset);
        change.setWithExecutor(this);
        change.setShouldUpdateRemote(true);
        change.execute();
    }
    // Runs even when no preset was found, which brings the strip back in line with the stored
    // selection.
    reloadStrip();
}

void OVTouchBarController::selectEffect(ui::ActionTarget* sender) {
    const auto* control = dynamic_cast<const ui::Control*>(sender);
    const auto& catalogue = OVEffectType::effectTypeCatalogue();
    // The tag is the position that the data source put on the button. Without a control it becomes
    // -1, which the check below turns away.
    const int index = control ? control->tag() : -1;
    if (!effectsVM_ || index < 0 || static_cast<size_t>(index) >= catalogue.size()) {
        return;
    }
    const std::string identifier = catalogue[static_cast<size_t>(index)]->effectIdentifier().value_or("");
    // The new state is the opposite of the present one, read before the action runs: touching an
    // active effect turns it off.
    OVEffectsStateAction action(!effectsVM_->isActiveIndexWithIndex(index), identifier);
    action.setWithExecutor(effectsVM_.get());
    action.execute();
    // These three buttons read their look from the same view model, so they are repainted along
    // with the strip.
    applyStateLook(ids::kEffectsPopover);
    applyStateLook(ids::kThreeD);
    applyStateLook(ids::kSpatialSurround);
    reloadStrip();
    // Sent last, after the bar is up to date, and for switching off as well as for switching on.
    postSelection(identifier);
}
