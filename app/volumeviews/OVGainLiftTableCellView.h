#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

class OVAdaptiveGradientSlider;
class OVCustomButton;
class OVVerticalOnePixelLine;

namespace ui {
class Button;
class LayoutConstraint;
class TextField;
} // namespace ui

// The volume-boost row of the status pop-over's table: it only holds its outlets, which the pop-over fills, and lets
// what lies behind it show through. The row's own view tree owns the views the outlets point to.
class OVGainLiftTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "GainLift";

    explicit OVGainLiftTableCellView(ui::Rect frame = {});

    std::weak_ptr<ui::Button> orvoVolume;
    std::weak_ptr<ui::TextField> orvoStateLabel;
    std::weak_ptr<ui::TextField> orvoVolumeLabel;
    std::weak_ptr<OVVerticalOnePixelLine> verticalSeparator1;
    std::weak_ptr<ui::Button> systemWideVolume;
    std::weak_ptr<OVVerticalOnePixelLine> verticalSeparator2;
    std::weak_ptr<OVCustomButton> facetimeAirplay;
    std::weak_ptr<OVCustomButton> orvoDeviceButton;
    std::weak_ptr<ui::LayoutConstraint> intensitySliderWidth;
    std::weak_ptr<OVAdaptiveGradientSlider> intensitySlider;

    void drawRect(const ui::Rect& dirtyRect) override;
};
