/*
 * Fills the tiles of an effects collection view from the effect catalogue and the effects view
 * model. The index chooses the tile class by name, the collection view makes the item, and the
 * tile then gets its tags, colours, slider set-up and title, and finally its on, off or
 * unsupported look. The pitch effect has its own tile and slider set-up; the others share one. The
 * factories must be registered before a tile is requested. Tiles can be reused, so settings an
 * earlier effect may have left behind are written again or cleared.
 */
#include "app/effectsui/OVEffectTileConfigurator.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVerticalSlider.h"
#include "app/effects/OVEffectType.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVPitchModel.h"
#include "app/effectsui/OVEffectsCollectionViewItem.h"
#include "app/effectsui/OVPitchCollectionViewItem.h"

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <cctype>

namespace {

constexpr ui::Color kSliderFillColor = ui::Color::rgb(0.22265625, 0.38671875, 0.6796875);
constexpr ui::Color kSliderUnFillColor = ui::Color::white(0.3203125);
constexpr ui::Color kSliderKnobColor = ui::Color::rgb(0.57421875, 0.62109375, 0.79296875);
constexpr ui::Color kActiveBackgroundColor = ui::Color::rgb(0.19140625, 0.32421875, 0.5390625);
constexpr ui::Color kPitchTextColor = ui::Color::white(0.99609375);
constexpr double kTitleFontSize = 13;

// Null for a negative index or one past the end. The size is cast to signed for the comparison, so
// -1 is not turned into a huge unsigned number.
const OVEffectType* entryAt(int64_t index) {
    const auto& catalogue = OVEffectType::effectTypeCatalogue();
    return index >= 0 && index < static_cast<int64_t>(catalogue.size()) ? catalogue[static_cast<size_t>(index)]
                                                                        : nullptr;
}

// Splits the pitch in two: the whole part drives the circular slider and its ticks, the fraction
// the vertical precision slider. The text and the vertical slider may be missing, but the circular
// slider is dereferenced at once, so the caller must have checked it.
void configurePitch(OVPitchCollectionViewItem& tile, int index, const OVEffectsPanelsServices& services) {
    OVGenericCircularSlider& slider = *tile.circularSlider;
    const float pitch = OVPitchModel::pitchValue(services);
    const OVPitchModel::Components parts = OVPitchModel::components(pitch);
    if (tile.pitchText) {
        tile.pitchText->setFont(OVFont::pitchTextFont());
        tile.pitchText->setTextColor(kPitchTextColor);
    }
    if (tile.verticalSlider) {
        tile.verticalSlider->setTag(index);
        tile.verticalSlider->setMinValue(0);
        tile.verticalSlider->setMaxValue(OVPitchCollectionViewItem::kPrecisionMaximum);
        tile.verticalSlider->setFloatValue(parts.fraction);
    }
    slider.setSliderType(OVSliderType::eSemiCircularTickSlider);
    // Uses the width the slider has at this moment, so the tile's view has to be loaded before
    // this runs.
    slider.sliderRadius = OVEffectTileConfigurator::kPitchSliderRadiusRatio * slider.bounds().width();
    slider.minimumValue = OVEffectTileConfigurator::kPitchMinimum;
    slider.maximumValue = OVEffectTileConfigurator::kPitchMaximum;
    slider.setCurrentValue(parts.whole);
    slider.setTickSliderValue(parts.whole);
    // Twice the negated minimum, which relies on a range symmetrical about zero: from -6 to 6, for
    // example, it would give 12.
    slider.numberOfTicks = static_cast<int>(2 * -OVEffectTileConfigurator::kPitchMinimum);
    if (tile.pitchText) {
        // The text is made from the undivided pitch, not from the whole part shown by the circular
        // slider.
        tile.pitchText->setStringValue(OVPitchCollectionViewItem::pitchTextForValue(pitch));
    }
    // Inside the range the panel's pitch refresh shows the slider again; here only the ends hide it.
    if (pitch >= OVEffectTileConfigurator::kPitchMaximum || pitch <= OVEffectTileConfigurator::kPitchMinimum) {
        tile.hidePrecisionSlider = true;
        if (tile.verticalSlider) {
            tile.verticalSlider->setHidden(true);
        }
    }
}

// Sets up any tile not treated as pitch. The circular slider must not be null. Range and value are
// read from the view model under the same index.
void configureGeneric(OVEffectsCollectionViewItem& tile, int64_t index, OVEffectsVM& effectsVM) {
    OVGenericCircularSlider& slider = *tile.circularSlider;
    if (index == effectsVM.drcEffectIndex()) {
        slider.setSliderType(OVSliderType::eSemiCircularGradientSlider);
        slider.centreImage = ui::Image::named(OVEffectTileConfigurator::kSliderCentreImageName);
        slider.minimumImage = ui::Image::named(OVEffectTileConfigurator::kDRCMinimumImageName);
        slider.maximumImage = ui::Image::named(OVEffectTileConfigurator::kDRCMaximumImageName);
    } else {
        slider.setSliderType(OVSliderType::eSemiCircularSlider);
        // A reused tile may still carry the three pictures of the gradient slider, so they are
        // cleared for the other effects.
        slider.centreImage = nullptr;
        slider.minimumImage = nullptr;
        slider.maximumImage = nullptr;
    }
    slider.setNeedsDisplay(true);
    slider.minimumValue = effectsVM.EffecMinumumValueForIndex(index);
    slider.maximumValue = effectsVM.EffecMaximumValueForIndex(index);
    slider.setCurrentValue(effectsVM.getEffectParamValueForIndex(index));
    // Hidden for now; the caller shows it again later if the effect turns out to be unsupported,
    // so this has to run before that check.
    if (tile.disabledEffectImageView) {
        tile.disabledEffectImageView->setHidden(true);
    }
}

} // namespace

// These names are also the keys of the factories in `registerTileClasses`; the two must stay the
// same or no matching tile can be made.
std::string OVEffectTileConfigurator::tileClassNameForIndex(int64_t index, const OVEffectsVM& effectsVM) {
    return index == effectsVM.pitchEffectIndex() ? OVPitchCollectionViewItem::kNibName
                                                 : OVEffectsCollectionViewItem::kNibName;
}

void OVEffectTileConfigurator::registerTileNibs() {
    OVEffectsCollectionViewItem::registerNib();
    OVPitchCollectionViewItem::registerNib();
}

// Has to run on a collection view before `makeConfiguredTile` asks it for a tile by one of these
// names.
void OVEffectTileConfigurator::registerTileClasses(ui::CollectionView& collectionView) {
    collectionView.registerItemFactory(OVEffectsCollectionViewItem::kNibName,
                                       [] { return std::make_shared<OVEffectsCollectionViewItem>(); });
    collectionView.registerItemFactory(OVPitchCollectionViewItem::kNibName,
                                       [] { return std::make_shared<OVPitchCollectionViewItem>(); });
}

// Gives null when the collection view returns no item or one of another type; otherwise the tile
// comes back configured. The index serves as the item number in section 0.
std::shared_ptr<OVEffectsCollectionViewItem>
OVEffectTileConfigurator::makeConfiguredTile(ui::CollectionView& collectionView, int64_t index, OVEffectsVM& effectsVM,
                                             std::weak_ptr<OVEffectsButtonActionDelegate> delegate,
                                             const OVEffectsPanelsServices& services) {
    auto tile = std::dynamic_pointer_cast<OVEffectsCollectionViewItem>(
        collectionView.makeItemWithIdentifier(tileClassNameForIndex(index, effectsVM), {0, static_cast<int>(index)}));
    if (!tile) {
        return nullptr;
    }
    configureEffectTile(*tile, index, effectsVM, std::move(delegate), services);
    return tile;
}

// Puts the lower-cased effect name in place of the first "%@": "Echo" with the format "%@_x" gives
// "echo_x". A format without the marker comes back unchanged.
std::string OVEffectTileConfigurator::imageName(const std::string& effectName, const char* format) {
    std::string lower = effectName;
    for (char& c : lower) {
        // The cast to unsigned char is required: `tolower` is undefined for negative values, which
        // a plain char can hold for non-ASCII bytes.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string name = format;
    if (const size_t slot = name.find("%@"); slot != std::string::npos) {
        name.replace(slot, 2, lower);
    }
    return name;
}

// Returns the same tile it was given, also when it stops early. With an unknown index or a missing
// main control it changes nothing after loading the view, so a reused tile keeps its earlier
// contents.
OVEffectsCollectionViewItem&
OVEffectTileConfigurator::configureEffectTile(OVEffectsCollectionViewItem& tile, int64_t index, OVEffectsVM& effectsVM,
                                              std::weak_ptr<OVEffectsButtonActionDelegate> delegate,
                                              const OVEffectsPanelsServices& services) {
    // Comes first because the checks and the set-up below need the tile's controls.
    tile.loadViewIfNeeded();
    const OVEffectType* entry = entryAt(index);
    if (!entry || !tile.circularSlider || !tile.effectsButton || !tile.effectsTextButton) {
        return tile;
    }
    const int tag = static_cast<int>(index);
    if (entry->effectIdentifier()) {
        tile.effectIdentifier = entry->effectIdentifier();
    }
    tile.delegate = std::move(delegate);
    // All three controls carry the index as their tag, so an action from any of them can be traced
    // to its effect.
    tile.circularSlider->setTag(tag);
    tile.effectsButton->setTag(tag);
    tile.effectsTextButton->setTag(tag);
    tile.circularSlider->fillColor = kSliderFillColor;
    tile.circularSlider->unFillColor = kSliderUnFillColor;
    tile.circularSlider->knobColor = kSliderKnobColor;

    auto* pitchTile = dynamic_cast<OVPitchCollectionViewItem*>(&tile);
    // Both conditions matter: a plain tile at the pitch index lacks the pitch controls and gets
    // the general set-up instead.
    if (index == effectsVM.pitchEffectIndex() && pitchTile) {
        configurePitch(*pitchTile, tag, services);
    } else {
        configureGeneric(tile, index, effectsVM);
    }

    tile.effectsButton->setActiveBackgroundColor(kActiveBackgroundColor);
    tile.effectsButton->setDeactiveBackgroundColor(ui::Color::clear());
    // An entry without a name gives an empty title, and the picture name is then built from the
    // empty string too.
    const std::string name = entry->effectName().value_or("");
    tile.effectsTextButton->setTitle(name);
    tile.effectsTextButton->setFont(OVFont::effectsFontOfSize(kTitleFontSize));

    const bool supported = effectsVM.isEffectSupported(tile.effectIdentifier.value_or(""));
    if (supported) {
        // A reused tile may have had its slider disabled by the unsupported branch, so the
        // controls are enabled explicitly.
        tile.circularSlider->setEnabled(true);
        tile.effectsTextButton->setEnabled(true);
        tile.effectsButton->setEnabled(true);
        // A reused tile may still show the picture of an effect that was unsupported when it was last filled.
        if (tile.disabledEffectImageView) {
            tile.disabledEffectImageView->setHidden(true);
        }
        const bool on = effectsVM.isActiveIndexWithIndex(index);
        // The state and the picture are chosen from the same flag, so they cannot disagree.
        tile.updateEffectState(on, imageName(name, on ? kSelectedImageFormat : kNormalImageFormat));
    } else {
        // An unsupported effect is shown as off without asking whether it is active. The picture
        // hidden by the general set-up is made visible here, and the button is deselected last.
        tile.updateEffectState(false, imageName(name, kDisabledImageFormat));
        tile.circularSlider->setEnabled(false);
        if (tile.disabledEffectImageView) {
            tile.disabledEffectImageView->setHidden(false);
        }
        tile.effectsButton->setIsSelected(false);
        tile.effectsButton->setNeedsDisplay(true);
    }
    return tile;
}
