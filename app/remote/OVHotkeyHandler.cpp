/*
 * Catches desktop-wide key presses and turns them into list positions for a delegate. Settings,
 * desktop shortcuts and interface state are gathered on the main thread into a published snapshot,
 * and both ways of catching keys decide from that snapshot. A registered hot key arrives as an id
 * and goes through actionForEvent to handleAction. A tapped key is judged in handleTapEvent on the
 * tap's thread, which queues the resulting action or key event to the main queue. Starting one
 * mechanism first stops the other, and trust must already be cached for registerHotKeys to choose
 * the tap.
 */
#include "app/remote/OVHotkeyHandler.h"

#include "app/remote/KVSymbolicHotkeysValidator.h"
#include "app/remote/OVHotKeyEditor.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/DesktopShortcuts.h"
#include "platform/ui/InputTrust.h"
#include "platform/ui/Window.h"

#include <limits>

namespace {

constexpr const char* kLogComponent = "OVHotkeyHandler";

// Guards the casts to uint16_t: without it a missing key, −1, would turn into key 65535, and 70000
// into 4464.
bool isKeyCode(int64_t key) {
    return key >= 0 && key <= std::numeric_limits<uint16_t>::max();
}

std::vector<OVHotKeySnapshot::Entry> entriesOf(const fnd::Value& list) {
    std::vector<OVHotKeySnapshot::Entry> entries;
    const fnd::Array* array = list[OVHotKeysDefaults::kHotKeyListKey].asArray();
    if (!array) {
        return entries;
    }
    // An entry with unreadable fields is still added, with −1 or 0 in their place. Skipping it
    // would shift the later entries, and an entry's position is its action number, its slot and,
    // plus one, its hot-key id.
    for (const fnd::Value& value : *array) {
        OVHotKeySnapshot::Entry entry;
        entry.key = OVHotKeysDefaults::integerValue(value[OVHotKeysDefaults::kKeyKey]).value_or(-1);
        entry.modifier = OVHotKeysDefaults::integerValue(value[OVHotKeysDefaults::kModifierKey]).value_or(0);
        entry.tag = OVHotKeysDefaults::integerValue(value[OVHotKeysDefaults::kTagKey]).value_or(-1);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

OVHotkeyHandler* OVHotkeyHandler::sharedHotKeyHandler() {
    // Never destroyed: the key tap's thread and the notification centre's observers would otherwise be torn down
    // in an unknown order at exit. The process's end removes the tap and the registrations.
    static OVHotkeyHandler* const handler = new OVHotkeyHandler();
    return handler;
}

// The pointer is used again at each later refresh, so whoever owns the editor must pass nullptr
// here before destroying it. Passing nullptr also turns the snapshot's recording flag off.
void OVHotkeyHandler::setEditor(OVHotKeyEditor* editor) {
    editor_ = editor;
    refreshInterfaceState();
}

// The callback runs whether or not trust was found; callers read the outcome from isAuthenticated
// or isWaitingForPermissionGrant.
void OVHotkeyHandler::initializeHotKeyState(const std::function<void()>& initializationDidEnd) {
    isAuthenticated();
    if (initializationDidEnd) {
        initializationDidEnd();
    }
}

bool OVHotkeyHandler::isEventTapMode() {
    return OVHotKeysDefaults::sharedHotkeyDefaults()->useAcessibilityForHotKey() == 1 &&
           isAuthenticated_.load(std::memory_order_acquire);
}

// Starting goes by the setting and the cached trust, stopping by the mechanism that actually runs.
// The setting may have changed since the start, so it decides a stop only when nothing runs.
void OVHotkeyHandler::registerHotKeys(int64_t state) {
    if (state == 1) {
        if (isEventTapMode()) {
            startTappingEvents();
        } else {
            startRecording();
        }
    } else if (state == 0) {
        // The mechanism that runs, which is the registration when the tap could not be made.
        if (mode_ == Mode::Tapping || (mode_ == Mode::Off && isEventTapMode())) {
            stopTappingEvents();
        } else {
            stopRecording();
        }
    }
}

void OVHotkeyHandler::disableHotKeys() {
    stopTappingEvents();
    stopRecording();
}

void OVHotkeyHandler::startTappingEvents() {
    stopRecording();
    // Published before the tap exists, because its callback decides from the snapshot as soon as
    // keys arrive. For a tap kept from an earlier start, this call also hands over the current
    // combinations.
    publishSnapshot();
    if (!tap_) {
        auto callback = [this](const ui::KeyEventTap::TapEvent& event) { return handleTapEvent(event); };
        tap_ = tapBackEnd_ ? ui::KeyEventTap::create(callback, tapBackEnd_) : ui::KeyEventTap::create(callback);
        if (!tap_) {
            // Without the tap no key would reach us at all; the registration at least serves the combinations the
            // desktop leaves free.
            fnd::Log::error(kLogComponent, "the key tap could not be made; hotkeys are registered instead");
            startRecording();
            return;
        }
        liveTap_.store(tap_.get(), std::memory_order_release);
        tap_->setTappedCombinations(tappedCombinations());
    }
    // Set before enabling, so that a timeout reported right after the tap comes on already finds
    // it wanted.
    tapWanted_.store(true, std::memory_order_release);
    tap_->setEnabled(true);
    mode_ = Mode::Tapping;
}

void OVHotkeyHandler::stopTappingEvents() {
    if (!tap_) {
        return;
    }
    // Cleared before disabling, so that a timeout handled from here on does not switch the tap on
    // again.
    tapWanted_.store(false, std::memory_order_release);
    tap_->setEnabled(false);
    // Only the tap's own mode is reset; when registration runs, stopping an idle tap must leave
    // Recording in place.
    if (mode_ == Mode::Tapping) {
        mode_ = Mode::Off;
    }
}

void OVHotkeyHandler::startRecording() {
    stopTappingEvents();
    // A second start must not leave the first one's registrations behind, holding their combinations.
    unregisterSlots();
    publishSnapshot();
    ui::HotKeyCenter& center = ui::HotKeyCenter::shared();
    // An id that no longer stands for a usable entry still reaches the delegate, as −1.
    center.setHandler([this](uint32_t id) { handleAction(actionForEvent(id)); });
    const std::shared_ptr<const OVHotKeySnapshot> current = snapshot();
    const std::vector<OVHotKeySnapshot::Entry>& entries = current->entries();
    for (size_t position = 0; position < entries.size() && position < kSlotCount; ++position) {
        const OVHotKeySnapshot::Entry& entry = entries[position];
        if (!isKeyCode(entry.key) || current->isDesktopShortcut(position)) {
            continue;
        }
        // Ids start at 1 so that 0 can mean no hot key: position 7 registers as id 8, and
        // actionForEvent takes the 1 off again. A combination the service refuses leaves its slot
        // at kNoRef, and the loop goes on with the others.
        const ui::HotKeyCenter::Result result =
            center.registerHotKey(static_cast<uint16_t>(entry.key), stringRepresentationForModifier(entry.modifier),
                                  static_cast<uint32_t>(position + 1), OVHotKeysDefaults::actionName(position));
        if (result.status == ui::HotKeyCenter::Status::Ok) {
            slots_[position] = result.ref;
        }
    }
    mode_ = Mode::Recording;
}

void OVHotkeyHandler::stopRecording() {
    unregisterSlots();
    if (mode_ == Mode::Recording) {
        mode_ = Mode::Off;
    }
}

void OVHotkeyHandler::unregisterSlots() {
    for (ui::HotKeyCenter::Ref& slot : slots_) {
        if (slot != ui::HotKeyCenter::kNoRef) {
            ui::HotKeyCenter::shared().unregisterHotKey(slot);
            slot = ui::HotKeyCenter::kNoRef;
        }
    }
}

int64_t OVHotkeyHandler::hotKeyActionForEvent(const ui::KeyEventTap::TapEvent& event) const {
    return snapshot()->actionForKey(event.keyCode, event.flags, event.isRepeat);
}

// With eight entries, id 8 gives position 7, while 0 and 9 give −1. The zero test must come before
// the subtraction, which would wrap around. The desktop's shortcuts are checked again here because
// they may have changed since the registration.
int64_t OVHotkeyHandler::actionForEvent(uint32_t hotKeyId) const {
    const std::shared_ptr<const OVHotKeySnapshot> current = snapshot();
    if (hotKeyId == 0 || hotKeyId > current->entries().size()) {
        return -1;
    }
    const size_t position = hotKeyId - 1;
    return current->isDesktopShortcut(position) ? -1 : static_cast<int64_t>(position);
}

// Returns a number, not text. The mask first drops bits that are no desktop modifier: 0xC0000,
// Control and Option, becomes 0x1800, while 0x10000 becomes 0.
uint32_t OVHotkeyHandler::stringRepresentationForModifier(int64_t modifier) {
    return ui::DesktopModifiers::toServiceBits(static_cast<uint32_t>(modifier & ui::DesktopModifiers::kMask));
}

ui::KeyEventTap::Answer OVHotkeyHandler::handleTapEvent(const ui::KeyEventTap::TapEvent& event) {
    using Answer = ui::KeyEventTap::Answer;
    using TapEvent = ui::KeyEventTap::TapEvent;
    // This event reports the tap's state and carries no key to match, so it is dealt with before
    // the lookup. The tap is enabled again only while it is wanted.
    if (event.type == TapEvent::kDisabledByTimeout) {
        ui::KeyEventTap* tap = liveTap_.load(std::memory_order_acquire);
        if (tap && tapWanted_.load(std::memory_order_acquire)) {
            tap->setEnabled(true);
        }
        return Answer::Pass;
    }
    // One snapshot is held for the whole decision, so a list published meanwhile cannot mix with
    // this one.
    const std::shared_ptr<const OVHotKeySnapshot> current = snapshot();
    const int64_t action = current->actionForKey(event.keyCode, event.flags, event.isRepeat);
    const bool recording = current->isRecording();
    // Tested ahead of recording and matching, so under a modal window keys pass through even while
    // the editor records.
    if (current->isModalWindowShown()) {
        return Answer::Pass;
    }
    if (!recording && action == -1) {
        return Answer::Pass;
    }
    if (!recording) {
        // The delegate belongs to the main thread, so only the number is queued and the tap's
        // thread answers without waiting. For position 7 that is 7, or 0x87 for an auto-repeat.
        fnd::DispatchQueue::main()->async([this, action] { handleAction(action); });
        return Answer::Swallow;
    }
    // While recording, other events such as modifier changes are swallowed too, but the editor is
    // not told of them.
    if (event.type == TapEvent::kKeyDown) {
        fnd::DispatchQueue::main()->async([this, keyEvent = event.toEvent()] { acceptHotKeyForEvent(keyEvent); });
    }
    return Answer::Swallow;
}

void OVHotkeyHandler::handleAction(int64_t action) {
    if (delegate_) {
        delegate_->handleAction(action);
    }
}

void OVHotkeyHandler::acceptHotKeyForEvent(const ui::Event& event) {
    // A key caught just as the recording ended belongs to no recording any more.
    if (editor_ && editor_->isEditingInProgress()) {
        editor_->handleKeyEvent(event);
    }
}

bool OVHotkeyHandler::isAuthenticated() {
    if (isAuthenticated_.load(std::memory_order_acquire)) {
        return true;
    }
    const bool trusted = isProcessTrustedWithShowRequest(false);
    isAuthenticated_.store(trusted, std::memory_order_release);
    waitingForPermissionGrant_.store(!trusted, std::memory_order_release);
    return trusted;
}

// Unlike isAuthenticated, this asks even when trust is cached, so it can also turn a cached true
// back into false.
void OVHotkeyHandler::authenticate() {
    const bool trusted = isProcessTrustedWithShowRequest(true);
    isAuthenticated_.store(trusted, std::memory_order_release);
    waitingForPermissionGrant_.store(!trusted, std::memory_order_release);
}

// Does not itself check for a first launch. If the prompting check found no trust, isAuthenticated
// asks once more, silently, so the result reflects that second answer.
bool OVHotkeyHandler::authenticateWithAlertPanelOnFirstLaunch() {
    authenticate();
    return isAuthenticated();
}

bool OVHotkeyHandler::isProcessTrustedWithShowRequest(bool prompt) {
    return ui::InputTrust::isTrusted(prompt);
}

// Replaces the whole snapshot; a tap thread still holding the old one keeps it alive until its
// decision is made. The tap's combinations are set after the store because tappedCombinations
// reads the published snapshot. Existing registrations are not touched here; startRecording renews
// them.
void OVHotkeyHandler::publishSnapshot() {
    observeInterfaceChanges();
    auto published = std::make_shared<const OVHotKeySnapshot>(
        entriesOf(OVHotKeysDefaults::sharedHotkeyDefaults()->hotKeysList()),
        KVSymbolicHotkeysValidator::currentShortcuts(), computeModalWindowShown(), computeRecording());
    snapshot_.store(std::move(published), std::memory_order_release);
    if (tap_) {
        tap_->setTappedCombinations(tappedCombinations());
    }
}

// Updates the two flags inside the snapshot already published, without reading the list or the
// desktop's shortcuts again.
void OVHotkeyHandler::refreshInterfaceState() {
    observeInterfaceChanges();
    const std::shared_ptr<const OVHotKeySnapshot> current = snapshot();
    current->setModalWindowShown(computeModalWindowShown());
    current->setRecording(computeRecording());
}

bool OVHotkeyHandler::computeModalWindowShown() const {
    if (modalWindowQuery_) {
        return modalWindowQuery_();
    }
    return ui::Application::shared().modalWindow() != nullptr;
}

bool OVHotkeyHandler::computeRecording() const {
    return editor_ && editor_->isEditingInProgress();
}

// Unlike startRecording, this keeps entries that match a desktop shortcut and does not stop at the
// last slot. Modifiers go in as the list stores them, not as service bits.
std::vector<ui::KeyEventTap::Combination> OVHotkeyHandler::tappedCombinations() const {
    std::vector<ui::KeyEventTap::Combination> combinations;
    for (const OVHotKeySnapshot::Entry& entry : snapshot()->entries()) {
        if (isKeyCode(entry.key)) {
            combinations.push_back({static_cast<uint16_t>(entry.key), static_cast<uint64_t>(entry.modifier)});
        }
    }
    return combinations;
}

void OVHotkeyHandler::observeInterfaceChanges() {
    // A non-empty list marks the observers as already added, so repeated calls do not register
    // them twice.
    if (!observations_.empty()) {
        return;
    }
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // A modal session makes its window key and gives the key back when it ends; a recording starts and ends with
    // the field editor taking and leaving the first responder.
    for (const char* name : {ui::Window::kFirstResponderDidChangeNotification, ui::Window::kDidBecomeKeyNotification,
                             ui::Window::kDidResignKeyNotification, ui::Window::kWillCloseNotification}) {
        observations_.push_back(
            center.addObserver(name, nullptr, nullptr, [this](const auto&) { refreshInterfaceState(); }));
    }
    observations_.push_back(center.addObserver(ui::kDesktopShortcutsDidChangeNotification, nullptr, nullptr,
                                               [this](const auto&) { publishSnapshot(); }));
}

void OVHotkeyHandler::resetForTesting() {
    // Comes first, while the slots still hold the references needed to unregister and the tap can
    // still be disabled.
    disableHotKeys();
    // Cleared before the tap is destroyed, so that a later timeout does not pick up a pointer to a
    // dead tap.
    liveTap_.store(nullptr, std::memory_order_release);
    tapWanted_.store(false, std::memory_order_release);
    tap_.reset();
    slots_.fill(ui::HotKeyCenter::kNoRef);
    mode_ = Mode::Off;
    delegate_ = nullptr;
    editor_ = nullptr;
    isAuthenticated_.store(false, std::memory_order_release);
    waitingForPermissionGrant_.store(false, std::memory_order_release);
    tapBackEnd_.reset();
    modalWindowQuery_ = nullptr;
    // Emptying this also makes the next publish or refresh add the observers afresh.
    observations_.clear();
    snapshot_.store(std::make_shared<const OVHotKeySnapshot>(), std::memory_order_release);
}
