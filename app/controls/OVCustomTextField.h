#pragma once

#include "platform/ui/TextField.h"

// A field that always answers that it draws its background, selects all its text when clicked, lets the first
// click into an inactive window only activate it, and edits with a light caret.
class OVCustomTextField : public ui::TextField {
public:
    explicit OVCustomTextField(ui::Rect frame = {});

    ui::TextView* currentEditor() const override;
    bool drawsBackground() const override { return true; }
    bool acceptsFirstMouse(const ui::Event*) const override { return false; }
    void mouseDown(const ui::Event& event) override;
};
