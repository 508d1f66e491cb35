#pragma once

// Told when the pointer enters or leaves a check box.
class OVCheckBoxDelegate {
public:
    virtual ~OVCheckBoxDelegate() = default;
    virtual void mouseEnteredOnCheckBox() {}
    virtual void mouseExitedFromCheckBox() {}
};
