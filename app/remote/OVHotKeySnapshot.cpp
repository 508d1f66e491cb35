/*
 * Matches a key and its modifiers against the object's own copy of the hotkey list, where an
 * entry's index serves as the answer.
 */
#include "app/remote/OVHotKeySnapshot.h"

#include "app/remote/KVSymbolicHotkeysValidator.h"

OVHotKeySnapshot::OVHotKeySnapshot(std::vector<Entry> entries,
                                   std::shared_ptr<const ui::DesktopShortcutsSnapshot> desktopShortcuts,
                                   bool modalWindowShown, bool recording)
    : entries_(std::move(entries)), modalWindowShown_(modalWindowShown), recording_(recording) {
    if (entries_.size() > kSlotCount) {
        entries_.resize(kSlotCount);
    }
    // A null pointer leaves the empty snapshot from the member's initializer in place, so the
    // dereference in isDesktopShortcut stays valid.
    if (desktopShortcuts) {
        desktopShortcuts_ = std::move(desktopShortcuts);
    }
}

int64_t OVHotKeySnapshot::actionForKey(uint16_t keyCode, uint64_t flags, bool isRepeat) const {
    const int64_t modifier = static_cast<int64_t>(flags & kModifierMask);
    for (size_t position = 0; position < entries_.size(); ++position) {
        const Entry& entry = entries_[position];
        // The key code widens to 64 bits, so 0xFFFF compares as 65535 and cannot equal the −1 of a
        // keyless entry.
        if (entry.key == keyCode && entry.modifier == modifier) {
            return static_cast<int64_t>(position) + (isRepeat ? kRepeatOffset : 0);
        }
    }
    return -1;
}

bool OVHotKeySnapshot::isDesktopShortcut(size_t position) const {
    return position < entries_.size() && KVSymbolicHotkeysValidator::iterateThroughSymbolicHotkeysPilstForKeycode(
                                             entries_[position].key, entries_[position].modifier, *desktopShortcuts_);
}
