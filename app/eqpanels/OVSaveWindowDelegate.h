#pragma once

#include "app/controls/OVPopOverWindowControllerDelegate.h"

// The owner of the profile list: told when the user presses Save, and popOverDidClose when the list hides.
class OVSaveWindowDelegate : public OVPopOverWindowControllerDelegate {
public:
    virtual void showSaveOptions() = 0;
};
