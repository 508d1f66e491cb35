#pragma once

// A small notice window that effect control's services put up and take down. The alerts layer supplies the real
// windows through the effects environment; whoever made the notice learns of its closing through the callback it
// gave when making it, and may drop its last reference to the notice inside that callback, so a notice keeps itself
// alive while it runs it. Main thread only.
class OVEffectsNotice {
public:
    virtual ~OVEffectsNotice() = default;

    virtual void showNotice() = 0;
    // Closes the notice; closing one that is already closed does nothing.
    virtual void hideNotice() = 0;
};
