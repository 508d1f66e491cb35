#pragma once

#include "app/controls/OVPopOverWindowControllerDelegate.h"

#include <string>

// The owner of a save-option window: told the user's choice, and popOverDidClose once the window has hidden.
class OVSaveOptionDelegate : public OVPopOverWindowControllerDelegate {
public:
    // Keep the current settings as a new item under the name, exactly as typed.
    virtual void addNewItemWithName(const std::string& name) = 0;
    // Store the current settings into the item that is current now.
    virtual void overwriteCurrentItem() = 0;
};
