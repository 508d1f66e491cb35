#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableRowView.h"

// The row view of the device lists: a selected row is filled edge to edge with its blue, never with the platform's
// own selection. It is never emphasized and keeps the regular highlight style whatever its table sets, so a list
// looks the same whether or not it has the keyboard.
class OVOutputDeviceRowView : public ui::TableRowView {
public:
    explicit OVOutputDeviceRowView(ui::Rect frame = {});

    ui::Color bgColor = ui::Color::rgb(0.140625, 0.3359375, 0.63671875, 1.0);

    void setEmphasized(bool emphasized) override;
    void drawRect(const ui::Rect& dirtyRect) override;
    void drawSelectionInRect(const ui::Rect& dirtyRect) override;
};
