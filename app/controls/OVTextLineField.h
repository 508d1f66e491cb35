#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

#include <optional>

// A field underlined in its own colour whose own handling of a click only sends the field's action: the click places
// no caret. The window still makes a clicked field that takes the keyboard (editable or selectable) its first
// responder, which starts editing with the text selected, so a user can click into it and type; a line that takes
// no keyboard (a clickable label) only sends its action. Its editor, when it has one, draws no focus ring or
// background and a light caret.
class OVTextLineField : public ui::TextField {
public:
    explicit OVTextLineField(ui::Rect frame = {});

    const std::optional<ui::Color>& baseLineColor() const { return baseLineColor_; }
    void setBaseLineColor(std::optional<ui::Color> color) {
        baseLineColor_ = color;
        setNeedsDisplay(true);
    }

    ui::TextView* currentEditor() const override;
    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseDown(const ui::Event& event) override;

private:
    std::optional<ui::Color> baseLineColor_;
};
