#pragma once

// Told when the pointer enters or leaves a hover button; both are optional.
class OVHoverButtonDelegate {
public:
    virtual ~OVHoverButtonDelegate() = default;
    virtual void mouseDidEnter() {}
    virtual void mouseDidExit() {}
};
