#pragma once

// Told when the user clicks a drawn background (the main view closes what the click should close).
class OVCustomBackgroundDelegate {
public:
    virtual ~OVCustomBackgroundDelegate() = default;
    virtual void customBackgroundViewClicked() = 0;
};
