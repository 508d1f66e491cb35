#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class CollectionView;
}

class OVEffectsButtonActionDelegate;
class OVEffectsCollectionViewItem;
class OVEffectsVM;

// Fills one tile of the effects row from the current state of its effect: identifier, delegate, knob kind, range
// and value, pictures, title, enabled state and on/off look. It keeps no state; every call reads the view model and
// the effects afresh, and every step overwrites what an earlier configuration of a reused tile set. Main thread.
class OVEffectTileConfigurator {
public:
    OVEffectTileConfigurator() = delete;

    static constexpr const char* kSliderCentreImageName = "centre_line_slider_on";
    static constexpr const char* kDRCMinimumImageName = "DRC_Slider_icon_Left";
    static constexpr const char* kDRCMaximumImageName = "DRC_Slider_icon_Right";
    static constexpr const char* kSelectedImageFormat = "%@_selected";
    static constexpr const char* kNormalImageFormat = "%@_normal";
    static constexpr const char* kDisabledImageFormat = "%@_disabled";
    static constexpr double kPitchSliderRadiusRatio = 0.43;
    static constexpr float kPitchMinimum = -12.0f;
    static constexpr float kPitchMaximum = 12.0f;

    // The tile class for a position (its nib's name and its reuse identifier): the pitch tile at the pitch's
    // position, the generic tile elsewhere.
    static std::string tileClassNameForIndex(int64_t index, const OVEffectsVM& effectsVM);
    // Registers both tiles' nibs; the panel's start-up calls it once.
    static void registerTileNibs();
    // Lets the row make both tile classes by their reuse identifiers.
    static void registerTileClasses(ui::CollectionView& collectionView);
    // A tile of the class the rule gives for the position, made or reused by the row, then configured; nullptr when
    // the row cannot make one.
    static std::shared_ptr<OVEffectsCollectionViewItem>
    makeConfiguredTile(ui::CollectionView& collectionView, int64_t index, OVEffectsVM& effectsVM,
                       std::weak_ptr<OVEffectsButtonActionDelegate> delegate,
                       const OVEffectsPanelsServices& services = {});

    // The picture name of an effect in a state: the lower-cased name (spaces kept) in the format.
    static std::string imageName(const std::string& effectName, const char* format);

    // Fills the tile for the position; `services` reaches the pitch the tile shows (empty: the environment's).
    static OVEffectsCollectionViewItem& configureEffectTile(OVEffectsCollectionViewItem& tile, int64_t index,
                                                            OVEffectsVM& effectsVM,
                                                            std::weak_ptr<OVEffectsButtonActionDelegate> delegate,
                                                            const OVEffectsPanelsServices& services = {});
};
