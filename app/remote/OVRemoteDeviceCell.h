#pragma once

#include "app/controls/OVRemoteCellDelegate.h"

#include "platform/ui/TableCellView.h"

#include <memory>

class OVRemoteDevicesModel;

namespace ui {
class Button;
class LayoutConstraint;
class TextField;
} // namespace ui

// One paired phone in the Remote tab's list: its name, a mark when it is the connected one and a remove button whose
// tag is the phone's row. The label's leading edge hangs on the remove button's trailing edge (`deviceLeading`), so
// a constant of minus the button's width puts the label in the button's place. The panel sets the model (and, where
// it wants to hear of removals, the delegate) for each cell. The cell's view tree owns the outlets' views.
class OVRemoteDeviceCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "OVRemoteDeviceCell";
    static constexpr ui::Size kCellSize{420, 36};

    explicit OVRemoteDeviceCell(ui::Rect frame = {});

    // The gap between the remove button and the label while the button shows.
    static constexpr double kLabelGap = 8;

    // A cell laid out as the settings list makes it, layer-backed on a clear layer, the remove button sending
    // removeDevice to the cell.
    static std::shared_ptr<OVRemoteDeviceCell> makeCell();

    // Outlets.
    std::shared_ptr<ui::TextField> deviceLabel;
    std::shared_ptr<ui::Button> removeButton;
    std::shared_ptr<ui::Button> selectedButton;
    std::weak_ptr<ui::LayoutConstraint> deviceLeading;

    std::shared_ptr<OVRemoteDevicesModel> remoteDeviceModel;
    std::weak_ptr<OVRemoteCellDelegate> remoteCellDelegate;

    // Layer-backed with a clear layer background.
    void awakeFromNib();
    // Forgets the phone at the sender's tag, then tells the delegate; without a model nothing happens.
    void removeDevice(ui::Button* sender);
};
