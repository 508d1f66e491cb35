#pragma once

#include "app/controls/OVCustomTableCellView.h"

#include <memory>

namespace ui {
class Button;
}

class OVHoverButton;
class OVPresetEditTextField;

// A preset row in edit mode: the name (an OVPresetEditTextField) with apply and cancel buttons for a rename, and a
// reset or a delete button. It has no behaviour of its own: the outline sets the buttons' targets, tags and
// visibility each time it hands the row out.
class OVPresetEditTableCellView : public OVCustomTableCellView {
public:
    static constexpr const char* kIdentifier = "ChildNode2";
    static constexpr double kButtonSize = 20.0;

    explicit OVPresetEditTableCellView(ui::Rect frame = {});
    ~OVPresetEditTableCellView() override;

    // The row as the outline's interface file lays it out: name field and the four buttons, outlets set.
    static std::shared_ptr<OVPresetEditTableCellView> makeCell();

    std::shared_ptr<ui::Button> cancelButton;
    std::shared_ptr<ui::Button> applyButton;
    std::shared_ptr<ui::Button> resetButton;
    std::shared_ptr<OVHoverButton> deleteButton;

    // The text field as the rename field it is (none when another kind was set).
    OVPresetEditTextField* editTextField() const;
};
