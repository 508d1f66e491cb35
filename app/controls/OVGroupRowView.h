#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <memory>

namespace ui {
class Button;
class LayoutConstraint;
class TextField;
} // namespace ui

class OVHorizontalOnePixelLine;

// The cell of a group row: a flat background (or none), and a click that neither selects nor goes on.
class OVGroupRowView : public ui::TableCellView {
public:
    explicit OVGroupRowView(ui::Rect frame = {});

    bool isEvenRow = false;
    bool drawsBackground = true;
    ui::Color backgroundColor;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;
    std::shared_ptr<ui::TextField> titleField;
    std::shared_ptr<ui::LayoutConstraint> titleFieldLeadingConstraint;
    std::shared_ptr<ui::Button> collapseButton;

    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseDown(const ui::Event&) override {}
};
