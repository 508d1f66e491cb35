#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

#include <optional>

// A field underlined in its own colour that a click never edits: the click sends the field's action, and the owner
// decides what follows. Its editor, when it has one, draws no focus ring or background and a light caret.
class OVTextLineField : public ui::TextField {
public:
    explicit OVTextLineField(ui::Rect frame = {});

    const std::optional<ui::Color>& baseLineColor() const { return baseLineColor_; }
    void setBaseLineColor(std::optional<ui::Color> color) {
        baseLineColor_ = color;
        setNeedsDisplay(true);
    }

    ui::TextView* currentEditor() const override;
    // A click on the field itself never makes it the first responder, which would start editing.
    bool validateProposedFirstResponder(ui::Responder& responder, const ui::Event* event) override;
    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseDown(const ui::Event& event) override;

private:
    std::optional<ui::Color> baseLineColor_;
};
