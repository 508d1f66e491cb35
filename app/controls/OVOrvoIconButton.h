#pragma once

#include "platform/ui/Button.h"

// An icon on an oval capsule coloured by its selection; the image keeps its own size at the top-left corner.
class OVOrvoIconButton : public ui::Button {
public:
    explicit OVOrvoIconButton(ui::Rect frame = {}) : ui::Button(frame) {}

    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    bool isSelected_ = false;
};
