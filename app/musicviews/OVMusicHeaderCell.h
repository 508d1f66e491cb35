#pragma once

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVHorizontalOnePixelLine.h"

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TextField.h"

#include <memory>

// The header row of one list of the up-next panel: its title ("Up Next", or "Next From: " and the collection's
// name), a Clear button whose tag names the list, and a faint line.
class OVMusicHeaderCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "musicHeaderCell";
    static constexpr ui::Color kBackground = ui::Color::rgb(0.16796875, 0.17578125, 0.1875, 1.0);
    static constexpr ui::Color kClearHover = ui::Color::rgb(0.35546875, 0.6015625, 0.99609375, 1.0);

    explicit OVMusicHeaderCell(ui::Rect frame = {});

    std::shared_ptr<OVCustomButton> clearAll;
    std::shared_ptr<OVHorizontalOnePixelLine> separator;
    std::shared_ptr<ui::TextField> titleField;

    // The Clear button's titles and hover behaviour.
    void awakeFromNib();
    void drawRect(const ui::Rect& dirtyRect) override;

    // The cell's views for a row of the given width (42 high).
    static std::shared_ptr<OVMusicHeaderCell> makeCell(double width);
};
