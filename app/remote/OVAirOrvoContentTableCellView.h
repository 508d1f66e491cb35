#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>
#include <string>

namespace ui {
class LayoutConstraint;
class TextField;
} // namespace ui

// A text row of the remote-listening feature tip (cell identifier "ContentTableCellView"): one wrapping label held
// at 378 points wide, which every redraw sets again, so a row the tip's table resized keeps its text column.
class OVAirOrvoContentTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "ContentTableCellView";
    static constexpr double kLabelWidth = 378;
    static constexpr double kFontSize = 14;

    explicit OVAirOrvoContentTableCellView(ui::Rect frame = {});

    // A cell with its label laid out and its width constraint active, as the feature tip's table makes it.
    static std::shared_ptr<OVAirOrvoContentTableCellView> makeCell();

    // Outlets.
    std::shared_ptr<ui::TextField> contentTableCellViewLabel;
    std::weak_ptr<ui::LayoutConstraint> contentLabelWidthConstraint;

    // The text in the tip's colour and the regular text font at 14.
    void setContentText(const std::string& text);

    void drawRect(const ui::Rect& dirtyRect) override;
};
