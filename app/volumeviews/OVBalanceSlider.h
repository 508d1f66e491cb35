#pragma once

#include "app/volumeviews/OVBalanceSliderCell.h"

#include "platform/ui/Slider.h"

#include <memory>

// The left-right balance slider (0 all left, 0.5 centre, 1 all right in the settings panel): an ordinary slider
// whose look is `OVBalanceSliderCell`'s. It keeps that cell: another cell set later is ignored.
class OVBalanceSlider : public ui::Slider {
public:
    explicit OVBalanceSlider(ui::Rect frame = {});

    OVBalanceSliderCell* balanceCell() const;
    // Ignored: the slider draws only with its own cell.
    void setCell(std::shared_ptr<ui::Cell> cell) override;
};
