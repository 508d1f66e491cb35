#pragma once

#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <memory>
#include <string>

namespace ui {

// Posted on the default notification centre, on the main thread, with the DesktopShortcuts as object, after a
// source changed and reading it again gave other shortcuts.
inline constexpr const char* kDesktopShortcutsDidChangeNotification = "DesktopShortcutsDidChangeNotification";

// The desktop's own keyboard shortcuts, so that hot keys can stay clear of them: GNOME's keybinding schemas
// (through GSettings), KDE's global-shortcuts file, and a property list that tests write. Everything is read once
// at creation and a source again only when it reports a change, so asking costs no file or settings access.
// Created and used on the main thread; snapshots may be read anywhere.
class DesktopShortcuts {
public:
    struct Sources {
        // Read GNOME's keybinding schemas; a schema the source does not hold is skipped.
        bool gnome = false;
        // Folder holding a compiled schema file (gschemas.compiled); empty: the system's schemas.
        std::string schemaDirectory;
        // KDE's global-shortcuts file (kglobalshortcutsrc); empty: none.
        std::string kdeFile;
        // A property list {"Shortcuts": [{"Id", "Key", "Modifier", "Capture"}]}; empty: none.
        std::string propertyListFile;
        // Keyboard layout (XKB names) that turns key names into keys; empty: xkbcommon's defaults
        // (XKB_DEFAULT_LAYOUT, else "us").
        std::string layout;
        std::string variant;

        // The session's own, as XDG_CURRENT_DESKTOP names it: KDE's file on KDE, GNOME's schemas on GNOME and the
        // desktops built on its window manager; none elsewhere, where those settings bind no keys.
        static Sources forSession();
    };

    explicit DesktopShortcuts(Sources sources);
    ~DesktopShortcuts();
    DesktopShortcuts(const DesktopShortcuts&) = delete;
    DesktopShortcuts& operator=(const DesktopShortcuts&) = delete;

    // The session's instance (Sources::forSession()), made on first use, on the main thread.
    static DesktopShortcuts& shared();

    // The shortcuts as last read. Thread-safe.
    std::shared_ptr<const DesktopShortcutsSnapshot> snapshot() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace ui
