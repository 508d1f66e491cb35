#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <memory>

namespace ui {
class ImageView;
class TrackingArea;
} // namespace ui

// One row of the output-device list: the device's name and, on the active device's row, an arrow. The pointer over
// a row that is not the active one fills it with the hover colour; the active row keeps its clear background.
class OVOutputDeviceTableCellView : public ui::TableCellView {
public:
    explicit OVOutputDeviceTableCellView(ui::Rect frame = {});
    ~OVOutputDeviceTableCellView() override;

    // A cell with its name field and its arrow, as the list's nib makes one.
    static std::shared_ptr<OVOutputDeviceTableCellView> makeCell();

    // Outlet.
    std::shared_ptr<ui::ImageView> arrowIcon;

    // Follows the visible part of the cell, so the area stays right as the table lays the cell out.
    const std::shared_ptr<ui::TrackingArea>& mouseTrackingArea() const { return mouseTrackingArea_; }
    bool mouseHover = false;
    bool isSelected = false;
    ui::Color backgroundColor = ui::Color::clear();
    ui::Color hoverColor = ui::Color::rgb(0.13671875, 0.171875, 0.22265625, 1.0);

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void prepareForReuse() override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
};
