#pragma once

#include "platform/ui/TextView.h"

// The field editor of the hotkey text fields. This one edits like any field editor; the hotkeys subsystem replaces
// it (class "OVShortCutKeyFieldEditor") with the one that records key combinations.
class OVShortCutKeyFieldEditor : public ui::TextView {
public:
    OVShortCutKeyFieldEditor() : ui::TextView(ui::Rect{}) {}
};
