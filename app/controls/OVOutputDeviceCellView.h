#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

class OVCustomView;

namespace ui {
class Button;
class ImageView;
class TextField;
} // namespace ui

// The output device's row of the status menu ("OutputDevices"), in both of its shapes: collapsed it shows the
// output picture, the title and a rounded box with the active device's button and the expand button; expanded the
// owner hides those and shows `customView`, which fills the row and takes the device list. The row stays clear so
// the menu shows through. The cell's own view tree owns every outlet's view.
class OVOutputDeviceCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "OutputDevices";
    // See OVEqualizerTableCellView::kPresetButtonClassName.
    static constexpr const char* kPresetButtonClassName = "OVPresetButton";
    static constexpr ui::Size kCellSize{352, 56};
    // The list's tallest row; the collapsed controls stay at the top of a taller row.
    static constexpr double kListHeight = 180;

    explicit OVOutputDeviceCellView(ui::Rect frame = {});

    // The row laid out collapsed (customView hidden).
    static std::shared_ptr<OVOutputDeviceCellView> makeCell();

    // Outlets.
    std::shared_ptr<OVCustomView> customView;
    std::shared_ptr<OVCustomView> deviceView;
    std::shared_ptr<ui::ImageView> outDeviceImage;
    // An OVPresetButton when that class is registered.
    std::shared_ptr<ui::Button> activeDeviceButton;
    std::shared_ptr<ui::Button> expandButton;
    std::shared_ptr<ui::TextField> opDevicesTextField;

    void drawRect(const ui::Rect& dirtyRect) override;
};
