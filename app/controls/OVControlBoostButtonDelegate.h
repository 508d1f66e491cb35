#pragma once

class OVControlBoostButton;

// Told when the pointer enters a boost button.
class OVControlBoostButtonDelegate {
public:
    virtual ~OVControlBoostButtonDelegate() = default;
    virtual void controlBoostButtonMouseEntered(OVControlBoostButton& button) = 0;
};
