#pragma once

#include "app/remote/OVHotKeySnapshot.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/HotKeyCenter.h"
#include "platform/ui/KeyEventTap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVHotkeyDelegate;
class OVHotKeyEditor;

namespace ui {
class Event;
class KeyEventTapBackEnd;
} // namespace ui

// Turns key presses anywhere on the desktop into hotkey actions for its delegate, in one of two ways at a time:
// registration with the desktop's hot-key service ("recording"), which needs no permission and leaves out the
// desktop's own shortcuts, or the key tap of the any-key mode, which sees keys before every program and needs the
// input trust. In the any-key mode, while the editor records a combination, every key-down goes to the editor.
//
// Main thread, except `initializeHotKeyState` (the short start thread) and the tap's callback (the tap's thread),
// which reads only the published snapshot.
class OVHotkeyHandler {
public:
    // Registration slots: one per list position; entries past them are never registered.
    static constexpr size_t kSlotCount = OVHotKeySnapshot::kSlotCount;

    // The one instance of the process.
    static OVHotkeyHandler* sharedHotKeyHandler();

    OVHotkeyHandler(const OVHotkeyHandler&) = delete;
    OVHotkeyHandler& operator=(const OVHotkeyHandler&) = delete;

    // Not owned; the setters only assign (the editor's also refreshes the recording flag the tap reads).
    OVHotkeyDelegate* delegate() const { return delegate_; }
    void setDelegate(OVHotkeyDelegate* delegate) { delegate_ = delegate; }
    OVHotKeyEditor* editor() const { return editor_; }
    void setEditor(OVHotKeyEditor* editor);

    // Fills the trust cache without asking the user, then calls `initializationDidEnd` on the calling thread. Any
    // thread.
    void initializeHotKeyState(const std::function<void()>& initializationDidEnd);

    // 1: catch hotkeys in the current mode (the any-key mode when "OverrideHotKey" is 1 and trust is cached);
    // 0: stop the current mode's mechanism; other values: nothing.
    void registerHotKeys(int64_t state);
    // Both mechanisms off.
    void disableHotKeys();
    // Stops registration, then enables the tap, created on first use with the list's combinations. Without a tap
    // (no trust, no display) registration is used instead, so hotkeys keep working.
    void startTappingEvents();
    void stopTappingEvents();
    // Stops the tap, then registers entry i of the list in slot i with id i + 1, leaving out the desktop's
    // shortcuts, entries without a key and everything past the last slot.
    void startRecording();
    // Unregisters every slot that holds a registration and clears it.
    void stopRecording();

    // The list position a tapped key stands for (+0x80 for auto-repeats), −1 when none. Any thread.
    int64_t hotKeyActionForEvent(const ui::KeyEventTap::TapEvent& event) const;
    // The list position of a registered hot key's id, −1 when past the list or its combination is now a desktop
    // shortcut.
    int64_t actionForEvent(uint32_t hotKeyId) const;
    // The hot-key service's modifier bits for a list "Modifier".
    static uint32_t stringRepresentationForModifier(int64_t modifier);
    // The tap's decision on one event, as its callback gives it (tap thread; tests call it directly).
    ui::KeyEventTap::Answer handleTapEvent(const ui::KeyEventTap::TapEvent& event);

    // Sends the action to the delegate.
    void handleAction(int64_t action);
    // Sends a key event caught while recording to the editor, if it still records.
    void acceptHotKeyForEvent(const ui::Event& event);

    // Cached trust; once true it is never asked again. Otherwise asks without a prompt and caches the answer.
    bool isAuthenticated();
    // Asks with the desktop's prompt, where it has one, and caches the answer.
    void authenticate();
    bool authenticateWithAlertPanelOnFirstLaunch();
    static bool isProcessTrustedWithShowRequest(bool prompt);
    // True after a trust check that found none.
    bool isWaitingForPermissionGrant() const { return waitingForPermissionGrant_.load(std::memory_order_acquire); }

    // Builds the snapshot from the hotkey list, the desktop's shortcuts and the interface state, publishes it, and
    // gives a running tap the list's combinations. Called after every change of those (OVHotKeysDefaults' setters
    // call it).
    void publishSnapshot();
    // Re-reads "a modal window is shown" and "the editor records" into the published snapshot. Called when a window's
    // key state or first responder changes; an editor may call it when its recording flag changes otherwise.
    void refreshInterfaceState();
    // The snapshot the tap reads now. Any thread.
    std::shared_ptr<const OVHotKeySnapshot> snapshot() const { return snapshot_.load(std::memory_order_acquire); }

    // Which mechanism runs.
    enum class Mode { Off, Recording, Tapping };
    Mode mode() const { return mode_; }
    // The key tap once created (it is kept afterwards); nullptr before.
    const ui::KeyEventTap* eventTap() const { return tap_.get(); }
    // The registration in each slot (HotKeyCenter::kNoRef for an empty slot).
    const std::array<ui::HotKeyCenter::Ref, kSlotCount>& slots() const { return slots_; }

    // Where the tap's keys come from: the display when empty (the default), else the given back end (tests).
    void setTapBackEnd(std::shared_ptr<ui::KeyEventTapBackEnd> backEnd) { tapBackEnd_ = std::move(backEnd); }
    // Whether a modal window is shown: ui::Application's modal session by default (tests may script it).
    void setModalWindowQuery(std::function<bool()> query) { modalWindowQuery_ = std::move(query); }
    // Back to a fresh handler: both mechanisms off, the tap destroyed, caches, delegate, editor and hooks cleared.
    void resetForTesting();

private:
    OVHotkeyHandler() = default;
    void observeInterfaceChanges();
    void unregisterSlots();
    bool isEventTapMode();
    bool computeModalWindowShown() const;
    bool computeRecording() const;
    std::vector<ui::KeyEventTap::Combination> tappedCombinations() const;

    OVHotkeyDelegate* delegate_ = nullptr;
    OVHotKeyEditor* editor_ = nullptr;
    std::atomic<bool> isAuthenticated_{false};
    std::atomic<bool> waitingForPermissionGrant_{false};
    Mode mode_ = Mode::Off;
    std::unique_ptr<ui::KeyEventTap> tap_;
    // The tap as its own thread reaches it, to enable it again after a timeout; the tap lives as long as it is set.
    std::atomic<ui::KeyEventTap*> liveTap_{nullptr};
    std::atomic<bool> tapWanted_{false};
    std::shared_ptr<ui::KeyEventTapBackEnd> tapBackEnd_;
    std::array<ui::HotKeyCenter::Ref, kSlotCount> slots_{};
    std::atomic<std::shared_ptr<const OVHotKeySnapshot>> snapshot_{std::make_shared<const OVHotKeySnapshot>()};
    std::function<bool()> modalWindowQuery_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
