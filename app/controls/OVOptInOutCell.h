#pragma once

#include "app/controls/OVOptInOutDelegate.h"

#include "platform/ui/TableCellView.h"

#include <memory>

namespace ui {
class Button;
class TextField;
} // namespace ui

// One service in the privacy opt-in and opt-out list: a check box, a header and a description. The owner stores
// the row in the box's tag and fills the texts; the cell passes clicks on the box to its delegate.
class OVOptInOutCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "OVOptInOutCell";
    static constexpr ui::Size kCellSize{420, 64};

    explicit OVOptInOutCell(ui::Rect frame = {});

    // A cell laid out as the list makes it, the check box sending buttonClick to the cell.
    static std::shared_ptr<OVOptInOutCell> makeCell();

    std::shared_ptr<ui::Button> checkButton;
    std::shared_ptr<ui::TextField> headerLabel;
    std::shared_ptr<ui::TextField> descriptionLabel;
    std::weak_ptr<OVOptInOutDelegate> delegate;

    // Hands the box to the delegate; without one nothing happens.
    void buttonClick(ui::Button* sender);
};
