/*
 * Tells whether a key code and modifier mask are already taken by a desktop shortcut, by lookup in
 * a shared snapshot of those shortcuts. The overloads without a snapshot fetch the current one and
 * pass it to the overloads that take one, where the range check and the lookup happen. An
 * installed source takes precedence over the session's shortcuts, and a mutex guards that source
 * because it is process-wide state.
 */
#include "app/remote/KVSymbolicHotkeysValidator.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/DesktopShortcuts.h"

#include <atomic>

#include <limits>
#include <mutex>

namespace {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

KVSymbolicHotkeysValidator::Source& installedSource() {
    static KVSymbolicHotkeysValidator::Source source;
    return source;
}

// Only combinations a shortcut can have: a key code of 16 bits and the four modifier bits.
bool representable(int64_t keyCode, int64_t modifier) {
    // The callers narrow to 16 and 32 bits after this check. Without it a key of 0x10015 would be
    // cut to 0x15 and match another key's shortcut.
    return keyCode >= 0 && keyCode <= std::numeric_limits<uint16_t>::max() && modifier >= 0 &&
           modifier <= std::numeric_limits<uint32_t>::max();
}

// The session's shortcuts, made on the main thread the first time they are asked for there; another thread that
// asks before that gets none rather than making them on the wrong thread.
std::shared_ptr<const ui::DesktopShortcutsSnapshot> sessionShortcuts() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object behind it.
    static std::atomic<const ui::DesktopShortcuts*> made{nullptr};
    if (const ui::DesktopShortcuts* shortcuts = made.load(std::memory_order_acquire)) {
        return shortcuts->snapshot();
    }
    if (!fnd::DispatchQueue::isMainThread()) {
        return nullptr;
    }
    const ui::DesktopShortcuts& shortcuts = ui::DesktopShortcuts::shared();
    made.store(&shortcuts, std::memory_order_release);
    return shortcuts.snapshot();
}

} // namespace

std::shared_ptr<const ui::DesktopShortcutsSnapshot> KVSymbolicHotkeysValidator::currentShortcuts() {
    Source source;
    {
        // The lock covers only the copy. The source runs after it is released, so a source that
        // calls setSource does not deadlock on this non-recursive mutex.
        std::lock_guard lock(sourceMutex());
        source = installedSource();
    }
    std::shared_ptr<const ui::DesktopShortcutsSnapshot> shortcuts = source ? source() : sessionShortcuts();
    // Turns a null answer into an empty snapshot, because the short overloads dereference the
    // result unchecked.
    return shortcuts ? shortcuts : std::make_shared<const ui::DesktopShortcutsSnapshot>();
}

void KVSymbolicHotkeysValidator::setSource(Source source) {
    std::lock_guard lock(sourceMutex());
    installedSource() = std::move(source);
}

bool KVSymbolicHotkeysValidator::doesSymbolicHotkeyPlistContainEntriesForCapture(
    const ui::DesktopShortcutsSnapshot& shortcuts) {
    return shortcuts.hasCaptures();
}

bool KVSymbolicHotkeysValidator::checkIfSymbolicHotkeyPlistContainsEntryForKeycode(
    int64_t keyCode, int64_t modifier, const ui::DesktopShortcutsSnapshot& shortcuts) {
    // The range check has to stand before the casts; && stops there for a value that does not fit.
    return doesSymbolicHotkeyPlistContainEntriesForCapture(shortcuts) && representable(keyCode, modifier) &&
           shortcuts.containsCapture(static_cast<uint16_t>(keyCode), static_cast<uint32_t>(modifier));
}

bool KVSymbolicHotkeysValidator::iterateThroughSymbolicHotkeysPilstForKeycode(
    int64_t keyCode, int64_t modifier, const ui::DesktopShortcutsSnapshot& shortcuts) {
    return representable(keyCode, modifier) &&
           shortcuts.contains(static_cast<uint16_t>(keyCode), static_cast<uint32_t>(modifier));
}

bool KVSymbolicHotkeysValidator::checkIfSymbolicHotkeyPlistContainsEntryForKeycode(int64_t keyCode, int64_t modifier) {
    // The temporary pointer lives until the full expression ends, which keeps the snapshot alive
    // during the lookup even if the source is replaced meanwhile.
    return checkIfSymbolicHotkeyPlistContainsEntryForKeycode(keyCode, modifier, *currentShortcuts());
}

bool KVSymbolicHotkeysValidator::iterateThroughSymbolicHotkeysPilstForKeycode(int64_t keyCode, int64_t modifier) {
    return iterateThroughSymbolicHotkeysPilstForKeycode(keyCode, modifier, *currentShortcuts());
}
