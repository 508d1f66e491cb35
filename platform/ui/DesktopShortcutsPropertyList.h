#pragma once

#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <string>
#include <vector>

namespace ui {

// Shortcuts from a property list {"Shortcuts": [{"Id": string, "Key": integer, "Modifier": integer, "Capture":
// bool}]}, for tests and for desktops the other readers do not know. Entries of other types, or keys outside the
// virtual key codes, are left out; the modifiers keep only the four modifier flags.
class DesktopShortcutsPropertyList {
public:
    static std::vector<DesktopShortcut> read(const std::string& path);
};

} // namespace ui
