#pragma once

// Told when the pointer enters or leaves an image hover button.
class OVHoverImageButtonDelegate {
public:
    virtual ~OVHoverImageButtonDelegate() = default;
    virtual void didMouseEnter() = 0;
    virtual void didMouseExit() = 0;
};
