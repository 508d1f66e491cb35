#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <memory>

class OVButtonBackgroundView;
class OVCustomBackgroundView;
class OVCustomView;

namespace ui {
class Button;
class TextField;
} // namespace ui

// The equalizer's row of the status menu, in its two shapes. Collapsed ("Equalizer"): the round on/off switch, the
// title, and a rounded box with the active preset's button and the expand button. Expanded ("Preset"): a rounded
// section whose header holds the tab of the three preset filters and the control that closes the list, over the
// box the preset list is put into. The owner fills both; the cell itself only paints its tint.
//
// The expanded shape keeps the order the owner walks to find the tab: the cell's first subview is the section
// (`backgroundView`), whose first subview is the header, whose first subview is the tab (an OVColorBorderView) with
// the "All", user and favourites buttons in that order. The cell's own view tree owns every outlet's view.
class OVEqualizerTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "Equalizer";
    static constexpr const char* kPresetIdentifier = "Preset";
    // The preset buttons are the equalizer panel's class, which sits above this folder; tables get it by this name
    // when its folder has registered it, else a plain button.
    static constexpr const char* kPresetButtonClassName = "OVPresetButton";
    static constexpr ui::Size kCellSize{352, 56};
    // The tallest preset list; shorter rows shrink the list box and keep the header on top.
    static constexpr ui::Size kPresetCellSize{352, 260};

    explicit OVEqualizerTableCellView(ui::Rect frame = {});

    // The collapsed row, laid out.
    static std::shared_ptr<OVEqualizerTableCellView> makeCell();
    // The expanded row (the preset list), laid out.
    static std::shared_ptr<OVEqualizerTableCellView> makePresetListCell();

    // Outlets. The collapsed row has no backgroundView; the expanded one no equalizerState and no presetButton,
    // its expandButton being the control that closes the list and its equalizerTextField the header's title.
    std::shared_ptr<OVButtonBackgroundView> equalizerState;
    std::shared_ptr<ui::TextField> equalizerTextField;
    std::shared_ptr<OVCustomView> presetView;
    std::shared_ptr<ui::Button> expandButton;
    // An OVPresetButton when that class is registered (see kPresetButtonClassName).
    std::shared_ptr<ui::Button> presetButton;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;

    // The row's tint; clear paints nothing visible. Takes effect at the next redraw.
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_;
};
