#pragma once

#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What the key tap's thread needs to judge a key at once, without touching the user defaults, the bundle or any
// user-interface object: the hotkey list with its integer keys, the desktop's shortcuts, and whether a modal window
// is shown or a combination is being recorded. The main thread builds one after every change of the list, the
// switches or the desktop's shortcuts and publishes it; the list never changes afterwards, and only the main
// thread writes the two flags. Any thread may read it.
class OVHotKeySnapshot {
public:
    // Auto-repeats of a held hotkey are reported as its position plus this.
    static constexpr int64_t kRepeatOffset = 0x80;
    // Only the first this many entries can be registered or matched.
    static constexpr size_t kSlotCount = 10;
    // Shift, Control, Option and Command in the flags of key events.
    static constexpr uint64_t kModifierMask = 0x1E0000;

    struct Entry {
        // −1 for an entry without a usable key.
        int64_t key = -1;
        int64_t modifier = 0;
        int64_t tag = -1;
        bool operator==(const Entry&) const = default;
    };

    OVHotKeySnapshot() = default;
    // Entries past kSlotCount are dropped.
    OVHotKeySnapshot(std::vector<Entry> entries, std::shared_ptr<const ui::DesktopShortcutsSnapshot> desktopShortcuts,
                     bool modalWindowShown = false, bool recording = false);
    OVHotKeySnapshot(const OVHotKeySnapshot&) = delete;
    OVHotKeySnapshot& operator=(const OVHotKeySnapshot&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    const ui::DesktopShortcutsSnapshot& desktopShortcuts() const { return *desktopShortcuts_; }

    // The position of the first entry with exactly this key and these modifiers (flags outside kModifierMask are
    // ignored), plus kRepeatOffset for an auto-repeat; −1 when none.
    int64_t actionForKey(uint16_t keyCode, uint64_t flags, bool isRepeat) const;
    // Whether the entry at a position exists and its combination is one the desktop uses itself.
    bool isDesktopShortcut(size_t position) const;

    bool isModalWindowShown() const { return modalWindowShown_.load(std::memory_order_acquire); }
    bool isRecording() const { return recording_.load(std::memory_order_acquire); }
    // Main thread only.
    void setModalWindowShown(bool shown) const { modalWindowShown_.store(shown, std::memory_order_release); }
    void setRecording(bool recording) const { recording_.store(recording, std::memory_order_release); }

private:
    std::vector<Entry> entries_;
    std::shared_ptr<const ui::DesktopShortcutsSnapshot> desktopShortcuts_ =
        std::make_shared<const ui::DesktopShortcutsSnapshot>();
    mutable std::atomic<bool> modalWindowShown_{false};
    mutable std::atomic<bool> recording_{false};
};
