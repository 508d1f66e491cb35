#pragma once

#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class DesktopShortcutsKeymap;

// GNOME's shortcuts, through GSettings: the window manager's, the shell's, mutter's and the media keys (with the
// user's own commands listed there). Each schema is looked up in the schema source first, since GSettings ends the
// process for a schema it does not know; a missing one is skipped. Keys whose names speak of screenshots or screen
// recording are captures. Main thread only.
class DesktopShortcutsGnome {
public:
    // schemaDirectory: a folder with a compiled schema file; empty: the system's schemas. `changed` runs on the
    // main run loop after some key of a read schema changed.
    DesktopShortcutsGnome(const std::string& schemaDirectory, std::function<void()> changed);
    ~DesktopShortcutsGnome();
    DesktopShortcutsGnome(const DesktopShortcutsGnome&) = delete;
    DesktopShortcutsGnome& operator=(const DesktopShortcutsGnome&) = delete;

    std::vector<DesktopShortcut> read(const DesktopShortcutsKeymap& keymap);

    // The schemas read, in order.
    static const std::vector<std::string>& schemaIds();
    static bool isCaptureKey(std::string_view key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
