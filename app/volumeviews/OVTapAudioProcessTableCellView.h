#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <memory>

namespace ui {
class Button;
}

// A row of the tap-process list: one checkbox whose title is the process's name and whose state says whether its
// sound is processed. The row fills itself with the list's background.
class OVTapAudioProcessTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "TapAudioProcessCellView";
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(42 / 256.0, 45 / 256.0, 51 / 256.0);

    explicit OVTapAudioProcessTableCellView(ui::Rect frame = {});

    // A row as the list's nib makes one, `width` wide, its checkbox sending `didTapAudioProcess:` to `owner`.
    static std::shared_ptr<OVTapAudioProcessTableCellView> makeCell(double width, ui::ActionTarget* owner);

    // Outlet: the checkbox.
    std::shared_ptr<ui::Button> appNameField;

    void drawRect(const ui::Rect& dirtyRect) override;
};
