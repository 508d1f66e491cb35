/*
 * Holds the selection flag and the two backing colours that drawRect chooses between. The setters
 * only store their value; it is read when the button next draws.
 */
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A button on an oval backing (a circle in a square frame) coloured by its selection.
class OVLayerButton : public ui::Button {
public:
    explicit OVLayerButton(ui::Rect frame = {});

    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    ui::Color activeBackgroundColor() const { return activeBackgroundColor_; }
    void setActiveBackgroundColor(ui::Color color) { activeBackgroundColor_ = color; }
    ui::Color deactiveBackgroundColor() const { return deactiveBackgroundColor_; }
    void setDeactiveBackgroundColor(ui::Color color) { deactiveBackgroundColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    // A new button counts as selected and so draws with the active colour.
    bool isSelected_ = true;
    // Has no default here because the constructor fills it from the shared theme colour.
    ui::Color activeBackgroundColor_;
    ui::Color deactiveBackgroundColor_ = ui::Color::black();
};
