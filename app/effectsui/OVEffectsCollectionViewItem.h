#pragma once

#include "app/controls/OVCollectionItem.h"

#include "platform/ui/CollectionViewItem.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ActionTarget;
class Button;
class Event;
class ImageView;
class LayoutConstraint;
class View;
} // namespace ui

class OVEffectsButtonActionDelegate;
class OVGenericCircularSlider;
class OVLayerButton;

// One tile of the effects row: a round effect button, the effect's title under it and a knob around it. It holds no
// effect logic: it shows what the tile configuration gives it and reports every gesture to its delegate, the
// panel, with the index kept in its controls' tag. Its views come from the nib of its class name, which is also
// its reuse identifier in the row. Main thread only.
class OVEffectsCollectionViewItem : public ui::CollectionViewItem, public OVCollectionItem {
public:
    static constexpr const char* kNibName = "OVEffectsCollectionViewItem";
    static constexpr double kTileWidth = 130;
    static constexpr double kTileHeight = 111;
    // The title's distance below the round button, with the knob showing and without.
    static constexpr double kSelectedTitleSpace = 14;
    static constexpr double kNormalTitleSpace = 4;
    static constexpr const char* kDisabledEffectImageName = "player_effects_warning";

    OVEffectsCollectionViewItem();
    ~OVEffectsCollectionViewItem() override;

    // Registers this class's nib; the panel's start-up calls it once.
    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<OVGenericCircularSlider> circularSlider;
    std::shared_ptr<OVLayerButton> effectsButton;
    std::shared_ptr<ui::Button> effectsTextButton;
    std::shared_ptr<ui::LayoutConstraint> textToIconVerticalSpace;
    std::shared_ptr<ui::ImageView> disabledEffectImageView;
    std::shared_ptr<ui::View> mainView;

    std::optional<std::string> effectIdentifier;
    std::weak_ptr<OVEffectsButtonActionDelegate> delegate;

    std::shared_ptr<ui::View> collectionItemView() override;

    // Shows the tile on (knob showing, button filled) or off, with the button picture of that name.
    virtual void updateEffectState(bool isSelected, const std::string& imageName);

    // A scroll or drag step of `step` on the knob. A tick knob keeps its unrounded position and moves to the
    // nearest whole value (halves away from zero); other knobs move by the step. The knob clamps to its range, and
    // the value it then shows is the answer, so the effect gets what the knob shows.
    float stepKnob(float step);
    // Shows a value that changed anywhere: exactly 0 shows as 0.01, so the knob's arc never vanishes.
    void showKnobValue(float value);

    void effectButtonAction(ui::ActionTarget* sender);
    void circularSliderAction(OVGenericCircularSlider* sender);
    void scrollWheel(const ui::Event& event) override;

protected:
    // For subclasses with a nib of their own.
    explicit OVEffectsCollectionViewItem(std::string nibName);
    // Builds the views every tile has into the owner, with a knob of that width centred on the round button.
    static void buildTileViews(OVEffectsCollectionViewItem& owner, double sliderWidth);
    // The title in the colour of the state, truncated at its tail, in its current font.
    void updateTitle(bool isSelected);
};
