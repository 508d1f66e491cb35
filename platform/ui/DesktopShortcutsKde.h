#pragma once

#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

class DesktopShortcutsKeymap;

// KDE's global-shortcuts file (kglobalshortcutsrc): one group per component, one entry per action whose value
// lists the active combinations (tab-separated), the default ones and a description. The screenshot tool's
// shortcuts are captures.
class DesktopShortcutsKde {
public:
    // Nothing for a file that cannot be read.
    static std::vector<DesktopShortcut> read(const std::string& path, const DesktopShortcutsKeymap& keymap);
    static std::vector<DesktopShortcut> parse(std::string_view text, const DesktopShortcutsKeymap& keymap);
};

} // namespace ui
