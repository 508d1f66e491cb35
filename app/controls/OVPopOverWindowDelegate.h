#pragma once

// The status pop-over's controller, which its window asks to hide on Escape.
class OVPopOverWindowDelegate {
public:
    virtual ~OVPopOverWindowDelegate() = default;
    virtual void hidePopover() = 0;
};
