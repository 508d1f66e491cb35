#pragma once

class OVEQLineView;

// Hears what the user does on the equalizer curve; every call is made without asking whether it is answered.
class OVEQViewDelegate {
public:
    virtual ~OVEQViewDelegate() = default;

    // Asked before a pointer gesture changes a band; false keeps the band where it is.
    virtual bool shouldChangeValue(float value, OVEQLineView& line) = 0;
    // The user changed a band: a click or a typed value animates, each step of a drag does not.
    virtual void valueDidChangeForLine(OVEQLineView& line, bool shouldAnimate) = 0;
    // Return and Escape pressed while the curve has the keyboard.
    virtual void saveEdit() = 0;
    virtual void cancelEdit() = 0;
};
