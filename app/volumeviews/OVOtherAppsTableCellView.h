#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>
#include <string>

class OVCustomBackgroundView;
class OVCustomImageView;
class OVHorizontalOnePixelLine;
class OVLiquidGlassSlider;

namespace ui {
class Button;
class Slider;
class TextField;
} // namespace ui

// A row of the per-application volume list: name, second line, mute button, the volume as a percentage, the
// playing mark and two slider containers (the list puts the sliders in once per row view). It draws `cellHighlight`
// behind itself, or nothing while `drawsBackground` is off. Whoever fills the cell sets every field it relies on at
// each fill: tables reuse their cells.
class OVOtherAppsTableCellView : public ui::TableCellView {
public:
    // The list's two row kinds.
    static constexpr const char* kGroupIdentifier = "System-Wide";
    static constexpr const char* kApplicationIdentifier = "App-List";
    static constexpr double kGroupRowHeight = 103;
    static constexpr double kApplicationRowHeight = 76;

    explicit OVOtherAppsTableCellView(ui::Rect frame = {});
    ~OVOtherAppsTableCellView() override;

    // A cell with its subviews laid out as the list's nib lays out a group row ("System-Wide") or an application
    // row (any other identifier), `width` wide.
    static std::shared_ptr<OVOtherAppsTableCellView> makeCell(const std::string& identifier, double width);

    std::shared_ptr<ui::Button> volumeButton;
    std::shared_ptr<ui::TextField> appNameField;
    std::shared_ptr<ui::TextField> descriptionField;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;
    std::shared_ptr<OVCustomBackgroundView> horizontalSeparatorView;
    std::shared_ptr<OVCustomImageView> activeAppIndicator;
    std::shared_ptr<ui::TextField> volumeField;
    std::shared_ptr<ui::View> activeVolumeSliderContainer;
    std::shared_ptr<ui::View> deactiveVolumeSliderContainer;
    std::shared_ptr<ui::View> activeVolumeSliderHostingView;
    std::shared_ptr<ui::View> deactiveVolumeSliderHostingView;
    std::shared_ptr<ui::Slider> activeVolumeSlider;
    std::shared_ptr<ui::Slider> deactiveVolumeSlider;
    std::shared_ptr<OVLiquidGlassSlider> activeVolumeGlassSlider;
    std::shared_ptr<OVLiquidGlassSlider> deactiveVolumeGlassSlider;
    bool isEvenRow = true;
    bool shouldReverse = false;
    bool drawsBackground = true;

    void drawRect(const ui::Rect& dirtyRect) override;
};
