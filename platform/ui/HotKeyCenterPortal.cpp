/*
 * Offers hot keys through the desktop's global shortcuts portal, which takes a whole set of
 * shortcuts at once. Adding or removing a key only schedules a bind on the main run loop; the bind
 * then reads the base class's current registrations and sends them together. Presses come back as
 * text ids, which are parsed to numbers and passed to the base class's deliver. The callbacks and
 * the scheduled bind share one State, which they hold weakly, so they do nothing once the centre
 * is gone.
 */
#include "platform/ui/HotKeyCenterPortal.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/GlobalShortcutsPortal.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <set>
#include <vector>

namespace ui {
namespace {

constexpr const char* kLogComponent = "HotKeyCenter";
using Shortcut = sys::GlobalShortcutsPortal::Shortcut;
constexpr std::string_view kIdPrefix = "hotkey-";

// Shared by the whole process, so several centres, or many failed registrations, log the missing
// portal once.
std::atomic<bool> unavailableLogged{false};

std::string shortcutId(uint32_t id) {
    return std::string(kIdPrefix) + std::to_string(id);
}

// Accepts only the prefix followed by a complete uint32_t: "hotkey-7" gives 7, while "hotkey-",
// "hotkey-7x" and "hotkey-4294967296" fail. `*id` may be written even on failure ("hotkey-7x"
// leaves 7), so use it only when the answer is true.
bool parseShortcutId(std::string_view text, uint32_t* id) {
    if (text.substr(0, kIdPrefix.size()) != kIdPrefix) {
        return false;
    }
    text.remove_prefix(kIdPrefix.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *id);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Key names come from a US keymap built from names: the trigger is a wish the desktop shows the user, and the
// physical key is what the program means, so the user's own layout does not enter.
class KeyNames {
public:
    KeyNames() {
        // Without this flag the user's XKB_DEFAULT_ variables could influence the names used for
        // the keymap.
        context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        if (context_) {
            const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
            keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        }
    }
    ~KeyNames() {
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    KeyNames(const KeyNames&) = delete;
    KeyNames& operator=(const KeyNames&) = delete;

    std::string name(int evdev) const {
        if (!keymap_ || evdev < 0) {
            return {};
        }
        const xkb_keysym_t* symbols = nullptr;
        // XKB keycodes are evdev codes plus 8: the A key is 30, so 38 is looked up. Layout 0 and
        // level 0 give the symbol without Shift, here "a".
        const int count =
            xkb_keymap_key_get_syms_by_level(keymap_, static_cast<xkb_keycode_t>(evdev + 8), 0, 0, &symbols);
        if (count < 1) {
            return {};
        }
        char buffer[64];
        if (xkb_keysym_get_name(symbols[0], buffer, sizeof buffer) <= 0) {
            return {};
        }
        return buffer;
    }

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};

// The evdev keymap gives F13 and above launcher symbols, or none: function keys are named as labelled.
std::string functionKeyName(uint16_t keyCode) {
    constexpr uint16_t functionKeys[] = {
        KeyCodes::kF1,  KeyCodes::kF2,  KeyCodes::kF3,  KeyCodes::kF4,  KeyCodes::kF5,  KeyCodes::kF6,  KeyCodes::kF7,
        KeyCodes::kF8,  KeyCodes::kF9,  KeyCodes::kF10, KeyCodes::kF11, KeyCodes::kF12, KeyCodes::kF13, KeyCodes::kF14,
        KeyCodes::kF15, KeyCodes::kF16, KeyCodes::kF17, KeyCodes::kF18, KeyCodes::kF19, KeyCodes::kF20};
    // The name comes from the position, so the table must stay in order without gaps: kF13 at
    // index 12 gives "F13".
    for (size_t i = 0; i < std::size(functionKeys); ++i) {
        if (functionKeys[i] == keyCode) {
            return "F" + std::to_string(i + 1);
        }
    }
    return {};
}

} // namespace

struct HotKeyCenterPortal::State {
    std::unique_ptr<sys::GlobalShortcutsPortal> portal;
    bool usable = false;
    bool bindScheduled = false;
    // Ids pressed and not yet let go. Only a portal known to report releases has its repeated activations
    // dropped: one that never says Deactivated would otherwise fire once and never again.
    std::set<uint32_t> held;
    bool reportsReleases = false;
    // Counts binds, so that one superseded by a newer set is not taken for a refusal.
    uint64_t bindGeneration = 0;
    // Cleared by the destructor; check it before calling back into the centre.
    HotKeyCenterPortal* owner = nullptr;
};

std::unique_ptr<HotKeyCenterPortal> HotKeyCenterPortal::open(const std::string& busAddress) {
    return std::make_unique<HotKeyCenterPortal>(sys::GlobalShortcutsPortal::open(busAddress));
}

HotKeyCenterPortal::HotKeyCenterPortal(std::unique_ptr<sys::GlobalShortcutsPortal> portal)
    : state_(std::make_shared<State>()) {
    state_->portal = std::move(portal);
    state_->owner = this;
    // When this is false, add refuses each key, so the base class keeps no registration and no
    // bind is ever scheduled. That is why bind can use the portal without a null check.
    state_->usable = state_->portal && state_->portal->available() && state_->portal->version() >= 1;
    if (!state_->usable) {
        return;
    }
    // State owns the portal, which is handed these callbacks; a strong pointer in them could keep
    // both alive for good.
    std::weak_ptr<State> weak = state_;
    state_->portal->setActivated([weak](const std::string& text) {
        std::shared_ptr<State> state = weak.lock();
        uint32_t id = 0;
        if (!state || !parseShortcutId(text, &id)) {
            return;
        }
        // insert reports false when the id is already held. Two activations of 7 in a row are both
        // delivered as long as no release has ever been seen; after the first Deactivated, the
        // second would be dropped as a repeat.
        if (!state->held.insert(id).second && state->reportsReleases) {
            return;
        }
        if (state->owner) {
            state->owner->deliver(id);
        }
    });
    state_->portal->setDeactivated([weak](const std::string& text) {
        std::shared_ptr<State> state = weak.lock();
        uint32_t id = 0;
        if (state && parseShortcutId(text, &id)) {
            // Stays set for the life of the State, across later binds.
            state->reportsReleases = true;
            state->held.erase(id);
        }
    });
}

HotKeyCenterPortal::~HotKeyCenterPortal() {
    state_->owner = nullptr;
}

// Modifier prefix plus key name, or an empty string when the key has no name. The function key
// table is asked first, so its names win over the keymap's. The keymap is compiled once, on the
// first call.
std::string HotKeyCenterPortal::trigger(uint16_t keyCode, uint32_t modifiers) {
    static const KeyNames names;
    std::string key = functionKeyName(keyCode);
    if (key.empty()) {
        key = names.name(KeyCodes::toEvdev(keyCode));
    }
    if (key.empty()) {
        return {};
    }
    return DesktopModifiers::portalTriggerPrefix(DesktopModifiers::fromServiceBits(modifiers)) + key;
}

HotKeyCenter::Status HotKeyCenterPortal::add(const Registration&) {
    if (!state_->usable) {
        if (!unavailableLogged.exchange(true)) {
            fnd::Log::write(fnd::LogLevel::Notice, kLogComponent,
                            "the desktop offers no global shortcuts portal (version 1 or later); hot keys are off");
        }
        return Status::Unavailable;
    }
    // The bind has to wait: registerHotKey stores the registration only after this returns Ok, so
    // binding here would miss the new key. Ok therefore means accepted for the next bind; the
    // desktop's own answer comes later and is only logged.
    scheduleBind();
    return Status::Ok;
}

void HotKeyCenterPortal::remove(const Registration&) {
    // unregisterHotKey has already erased the registration, so the next bind sends the set without
    // it.
    scheduleBind();
}

// Registering a list of hot keys is one bind, not one per key: each bind is a session and a dialog of the desktop.
void HotKeyCenterPortal::scheduleBind() {
    if (state_->bindScheduled) {
        return;
    }
    state_->bindScheduled = true;
    std::weak_ptr<State> weak = state_;
    fnd::RunLoop::main().perform(
        [weak] {
            std::shared_ptr<State> state = weak.lock();
            if (state && state->owner) {
                state->owner->bind();
            }
        },
        {fnd::kRunLoopCommonModes});
}

void HotKeyCenterPortal::bind() {
    // Reset first, so a change made from here on schedules another bind.
    state_->bindScheduled = false;
    // A release from before the new bind may not arrive any more; an id left in the set would make
    // the next press look like a repeat.
    state_->held.clear();
    std::vector<Shortcut> shortcuts;
    for (const Registration& registration : registrations()) {
        std::string id = shortcutId(registration.id);
        // The base class refuses equal combinations but not equal ids. For registrations sharing
        // an id, the first one's combination is sent.
        const bool known =
            std::any_of(shortcuts.begin(), shortcuts.end(), [&](const Shortcut& s) { return s.id == id; });
        if (known) {
            continue;
        }
        std::string description = registration.description.empty() ? id : registration.description;
        shortcuts.push_back(
            {std::move(id), std::move(description), trigger(registration.keyCode, registration.modifiers)});
    }
    if (shortcuts.empty()) {
        // Makes the answer to an earlier bind stale, so it is not logged after the session was
        // closed.
        ++state_->bindGeneration;
        state_->portal->close();
        return;
    }
    // Counted now because the list is moved into the call below.
    const size_t asked = shortcuts.size();
    const uint64_t generation = ++state_->bindGeneration;
    std::weak_ptr<State> weak = state_;
    state_->portal->bind(std::move(shortcuts), [weak, asked, generation](bool ok, std::vector<Shortcut> bound) {
        std::shared_ptr<State> state = weak.lock();
        // If bind 1 is still unanswered when bind 2 starts, the count is 2 and the answer to 1 is
        // ignored.
        if (!state || state->bindGeneration != generation) {
            return;
        }
        if (!ok) {
            fnd::Log::write(fnd::LogLevel::Notice, kLogComponent, "the desktop did not bind the hot keys");
        } else if (bound.size() < asked) {
            fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "the desktop bound %zu of %zu hot keys", bound.size(),
                             asked);
        }
    });
}

} // namespace ui
