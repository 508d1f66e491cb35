// The tile row: the collection's data source, every tile's delegate, and the refreshes that keep the tiles in step
// with the effect models.

#include "app/effectsui/OVEffectsViewController.h"

#include "app/controls/OVCollectionViewController.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/effects/OVEffectType.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVPitchModel.h"
#include "app/effectsui/OVEffectTileConfigurator.h"
#include "app/effectsui/OVEffectsCollectionViewItem.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/effectsui/OVPitchCollectionViewItem.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cctype>

namespace {

// Looks the name up by position in the catalogue, with the same index the tiles use, so tile order
// and catalogue order have to agree. An index outside the catalogue, or an effect without a name,
// gives an empty string.
std::string effectNameAt(int index) {
    const auto& catalogue = OVEffectType::effectTypeCatalogue();
    if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) {
        return {};
    }
    return catalogue[static_cast<size_t>(index)]->effectName().value_or("");
}

// Works byte by byte on its own copy. The lambda takes an unsigned char because std::tolower is
// undefined for negative values, which a plain char may hold.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// ---- The collection's questions.

int OVEffectsViewController::numberOfItemsForCollectionView(ui::CollectionView&) {
    return static_cast<int>(effectsVM_->effectsCount());
}

std::shared_ptr<ui::CollectionViewItem> OVEffectsViewController::itemAtIndex(int index,
                                                                             ui::CollectionView& collectionView) {
    // Registered at each question, so the classes are known before the next line makes a tile. The
    // tile gets only a weak pointer to this controller and so cannot keep the panel alive.
    OVEffectTileConfigurator::registerTileClasses(collectionView);
    return OVEffectTileConfigurator::makeConfiguredTile(collectionView, index, *effectsVM_,
                                                        std::weak_ptr<OVEffectsButtonActionDelegate>(self()));
}

std::optional<ui::Size> OVEffectsViewController::collectionViewCellSize(ui::CollectionView&, int) {
    return ui::Size{kTileWidth, kTileHeight};
}

std::optional<ui::Color> OVEffectsViewController::collectionViewBackgroundColor() {
    // Built once, at the first call. The divisor is written 256.0 because 36 / 256 in whole
    // numbers would be 0, while this gives about 0.14.
    static const ui::Color background = ui::Color::rgb(36 / 256.0, 37 / 256.0, 38 / 256.0);
    return background;
}

// Null means no collection yet, a negative index, no item there, or an item of another class.
// Callers test for null and then skip the drawing, but not the change to the model.
OVEffectsCollectionViewItem* OVEffectsViewController::tileAtIndex(int index) const {
    if (!collectionVC_ || index < 0) {
        return nullptr;
    }
    return dynamic_cast<OVEffectsCollectionViewItem*>(collectionVC_->itemAtIndex(index));
}

OVPitchCollectionViewItem* OVEffectsViewController::pitchTile() const {
    return dynamic_cast<OVPitchCollectionViewItem*>(tileAtIndex(static_cast<int>(effectsVM_->pitchEffectIndex())));
}

// ---- The tiles' reports.

void OVEffectsViewController::effectButtonClicked(int index) {
    // Comes before selectEffect, which may post the unsupported-click notice: hiding the view
    // afterwards could wipe out what an observer of that post has just shown.
    unsupportedEffectAlertView->setHidden(true);
    selectEffect(index);
}

void OVEffectsViewController::effectSliderChanged(int index, float value) {
    // Stored before the pitch refreshes, because they read the value back from OVPitchModel and do
    // not take it from the argument.
    effectsVM_->setEffectValue(index, value);
    if (index == effectsVM_->pitchEffectIndex()) {
        updatePitchPrecisionSlider();
        updatePitchText();
    }
}

void OVEffectsViewController::effectSliderScrolled(int index, double verticalDelta) {
    OVEffectsCollectionViewItem* tile = tileAtIndex(index);
    // Scrolling turns only the knob of an active effect. The sign test stands first, so the view
    // model is not asked about a negative index.
    if (index < 0 || !effectsVM_->isActiveIndexWithIndex(index) || !tile || !tile->circularSlider) {
        return;
    }
    OVGenericCircularSlider& knob = *tile->circularSlider;
    const float range = knob.maximumValue - knob.minimumValue;
    // Written as a negation so that a NaN range is turned away too; a plain "range <= 0" would let
    // it through.
    if (!(range > 0.0f)) {
        return;
    }
    // A scroll of 250 covers the whole range, and the negative divisor turns the sign round: with
    // a range of 100, a delta of 10 gives 10 * (100 / -250) = -4.
    const float step = static_cast<float>(verticalDelta) * (range / kScrollDivisor);
    // The effect gets what the knob shows after clamping: sending the raw sum let a long scroll push the effect
    // past the knob's own range.
    const float value = tile->stepKnob(step);
    // The effect is addressed by the knob's tag and not by the index passed in, so the tag must
    // hold this tile's effect index for the value to reach the right effect.
    const int tag = knob.tag();
    effectsVM_->setEffectValue(tag, value);
    if (tag == effectsVM_->pitchEffectIndex()) {
        updatePitchPrecisionSlider();
        updatePitchText();
    }
}

// Only the text is refreshed, after both the view model and the pitch model have the value. The
// precision slider is left alone, as the change comes from it.
void OVEffectsViewController::pitchPrecisionChanged(float value) {
    effectsVM_->setPitchPrecision(value);
    OVPitchModel::setPitchFraction(effectsVM_.get(), value);
    updatePitchText();
}

// ---- Switching.

void OVEffectsViewController::selectEffect(int index) {
    const OVEffectsUIServices& services = OVEffectsUIServices::shared();
    // An interruption drops the click altogether: nothing is toggled and no selection is posted. A
    // non-zero stored setting silences the notice but does not let the click through.
    if (services.effectsInterrupted()) {
        if (OVDefaults::sharedDefaults()->integerForKey(kSuppressEffectInterruptionAlertStateKey, 0) == 0) {
            services.showEffectInterruptNotice();
        }
        return;
    }
    const std::string identifier = effectsVM_->effectIdentifierAtIndex(index).value_or("");
    if (effectsVM_->isEffectSupported(identifier)) {
        toggleEffect(index);
    } else {
        fnd::NotificationCenter::defaultCenter().post(kUnsupportedFXClickNotification);
    }
    // Filled after the toggle, so it reports the outcome: one identifier if the effect is now on,
    // an empty list if it is not. It is posted after an unsupported click as well.
    fnd::Array identifiers;
    if (effectsVM_->isActiveIndexWithIndex(index)) {
        identifiers.push_back(fnd::Value(identifier));
    }
    fnd::NotificationCenter::defaultCenter().post(kFXSelectionNotification, nullptr,
                                                  fnd::Value{{kEffectIdentifiersKey, fnd::Value(identifiers)}});
}

void OVEffectsViewController::toggleEffect(int index) {
    const std::string name = effectNameAt(index);
    const std::optional<std::string> identifier = effectsVM_->effectIdentifierAtIndex(index);
    // The state before the click decides the direction. In both branches the action changes the
    // model first and the clicked tile follows; with no tile at that index the effect is still
    // switched.
    if (effectsVM_->isActiveIndexWithIndex(index)) {
        OVEffectsStateAction off(false, identifier);
        off.setWithExecutor(effectsVM_.get());
        off.execute();
        if (OVEffectsCollectionViewItem* tile = tileAtIndex(index)) {
            tile->updateEffectState(
                false, OVEffectTileConfigurator::imageName(name, OVEffectTileConfigurator::kNormalImageFormat));
        }
    } else {
        // The action switches the exclusive effects off itself; their tiles turn normal first, as the user sees it.
        if (auto exclusive = exclusiveEffectsAtIndex(index)) {
            resetExclusiveTiles(*exclusive);
        }
        OVEffectsStateAction on(true, identifier);
        on.setWithExecutor(effectsVM_.get());
        on.execute();
        if (OVEffectsCollectionViewItem* tile = tileAtIndex(index)) {
            tile->updateEffectState(
                true, OVEffectTileConfigurator::imageName(name, OVEffectTileConfigurator::kSelectedImageFormat));
        }
    }
    // Runs after either branch, since switching one effect on can switch others off and the
    // surround section has to show the result.
    update3DSection();
    updateSpatialSection();
}

// Must run before the switching action. It picks only effects that are still active, so once the
// action had turned them off it would find none and their tiles would keep the selected image.
void OVEffectsViewController::resetExclusiveTiles(const std::vector<std::string>& identifiers) {
    const int count = static_cast<int>(effectsVM_->effectsCount());
    for (int index = 0; index < count; ++index) {
        const std::optional<std::string> identifier = effectsVM_->effectIdentifierAtIndex(index);
        if (identifier && effectsVM_->isActiveIndexWithIndex(index) &&
            std::find(identifiers.begin(), identifiers.end(), *identifier) != identifiers.end()) {
            resetTileImage(index);
        }
    }
}

// Changes the picture only; the effect's state in the model is untouched.
void OVEffectsViewController::resetTileImage(int index) {
    if (OVEffectsCollectionViewItem* tile = tileAtIndex(index)) {
        tile->updateEffectState(false, OVEffectTileConfigurator::imageName(
                                           effectNameAt(index), OVEffectTileConfigurator::kNormalImageFormat));
    }
}

// Redraws the whole row from the model's current states, for changes that did not start with a
// click on a tile.
void OVEffectsViewController::refreshTileImages() {
    const int count = static_cast<int>(effectsVM_->effectsCount());
    for (int index = 0; index < count; ++index) {
        const bool on = effectsVM_->isActiveIndexWithIndex(index);
        if (OVEffectsCollectionViewItem* tile = tileAtIndex(index)) {
            tile->updateEffectState(on, OVEffectTileConfigurator::imageName(
                                            effectNameAt(index), on ? OVEffectTileConfigurator::kSelectedImageFormat
                                                                    : OVEffectTileConfigurator::kNormalImageFormat));
        }
    }
}

// ---- Values changed anywhere.

void OVEffectsViewController::effectValueChanged(const std::string& identifier, float value) {
    if (!collectionVC_) {
        return;
    }
    OVEffectsCollectionViewItem* tile =
        tileAtIndex(static_cast<int>(effectsVM_->getEffectIndexForIdentifier(identifier)));
    if (!tile) {
        return;
    }
    // Only the tile is updated. The value is not passed to effectsVM_ here, so a change reported
    // by the model is not sent back to it.
    tile->showKnobValue(value);
    // Only the incoming identifier is lower-cased, so kPitchIdentifier itself must stay in lower
    // case or this would never match.
    if (lowerCased(identifier) == kPitchIdentifier) {
        updatePitchText();
        updatePitchPrecisionSlider();
    }
}

// Reads the current pitch from OVPitchModel, so callers must store a new value before calling.
// Does nothing while the row shows no pitch tile.
void OVEffectsViewController::updatePitchText() {
    if (OVPitchCollectionViewItem* tile = pitchTile()) {
        tile->showPitchText(OVPitchModel::pitchValue(), OVEffectTileConfigurator::kPitchMinimum,
                            OVEffectTileConfigurator::kPitchMaximum);
    }
}

// Takes the same pitch value and limits as updatePitchText, which keeps the slider and the text in
// agreement when both are called.
void OVEffectsViewController::updatePitchPrecisionSlider() {
    if (OVPitchCollectionViewItem* tile = pitchTile()) {
        tile->showPitchPrecision(OVPitchModel::pitchValue(), OVEffectTileConfigurator::kPitchMinimum,
                                 OVEffectTileConfigurator::kPitchMaximum);
    }
}
