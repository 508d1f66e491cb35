/*
 * Grabs key combinations on an X server over a private connection and lets the tap's callback
 * decide about each press. The run loop watches the connection's socket and calls drain, which
 * reads the queued events, keeps the decoder up to date and answers tapped presses. Enabling, new
 * combinations and new mappings all go through regrab, which drops the old grabs before making new
 * ones. Calls that wait for a reply can queue events without the socket showing them, so drain
 * follows them. Once the connection is lost, the setters do nothing.
 */
#include "platform/ui/KeyEventTapX11.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/KeyEventTapDecoder.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <poll.h>

namespace ui {
namespace {

constexpr const char* kLogComponent = "KeyEventTap";
constexpr int kEvdevOffset = 8;

// XCB allocates replies with malloc, so they are released with free and not delete.
template <typename T> struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply<T>>;

} // namespace

// Owns the connection and everything tied to it. The grabs list records exactly what was taken and
// kept, so ungrabbing does not depend on the current combinations or mapping.
struct KeyEventTapX11::Impl {
    struct Grab {
        xcb_window_t root;
        xcb_keycode_t keycode;
        uint16_t modifiers;
    };

    xcb_connection_t* connection = nullptr;
    std::vector<xcb_window_t> roots;
    KeyEventTapDecoder decoder;
    std::unique_ptr<fnd::RunLoop::Source> source;
    Deliver deliver;
    bool enabled = false;
    bool lost = false;
    std::vector<KeyEventTap::Combination> combinations;
    // Held by another program; told once, not at every grab again.
    std::vector<KeyEventTap::Combination> reported;
    std::vector<Grab> grabs;

    ~Impl() {
        if (connection) {
            xcb_disconnect(connection);
        }
    }

    // Loads both mappings into the decoder. Both requests go out before either reply is awaited,
    // which saves a round trip; a reply that fails leaves the decoder's earlier mapping in place.
    void readMappings() {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const uint8_t first = setup->min_keycode;
        // X key codes run from 8 to 255 at most, so the count is at most 248 and fits a byte.
        const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        auto keyboardCookie = xcb_get_keyboard_mapping(connection, first, count);
        auto modifierCookie = xcb_get_modifier_mapping(connection);
        Reply<xcb_get_keyboard_mapping_reply_t> keyboard(
            xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr));
        Reply<xcb_get_modifier_mapping_reply_t> modifiers(
            xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
        if (keyboard) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
            const int length = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
            decoder.setKeyboardMapping(first, keyboard->keysyms_per_keycode,
                                       std::vector<uint32_t>(syms, syms + std::max(length, 0)));
        }
        if (modifiers) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
            const int length = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
            // Set after the keyboard mapping, because the decoder recognises Num Lock by the
            // symbol that one stored.
            decoder.setModifierMapping(modifiers->keycodes_per_modifier,
                                       std::vector<uint8_t>(codes, codes + std::max(length, 0)));
        }
    }

    // All variants of all combinations are asked for first and their answers read afterwards: one wait in all.
    void grabAll() {
        struct Pending {
            Grab grab;
            xcb_void_cookie_t cookie;
        };
        for (const KeyEventTap::Combination& combination : combinations) {
            const int evdev = KeyCodes::toEvdev(combination.keyCode);
            // A key without a kernel code, or one past 247, has no X key code and cannot be
            // grabbed.
            if (evdev < 0 || evdev + kEvdevOffset > 255) {
                continue;
            }
            const auto keycode = static_cast<xcb_keycode_t>(evdev + kEvdevOffset);
            std::vector<Pending> pending;
            // A grab matches the modifier state exactly, so Ctrl+Alt+K alone would miss the key
            // while Caps Lock or Num Lock is on. Each lock variant is therefore grabbed on each
            // screen's root.
            for (uint16_t modifiers :
                 DesktopModifiers::lockVariants(decoder.grabModifiers(combination), decoder.numLockMask())) {
                for (xcb_window_t root : roots) {
                    // The synchronous keyboard mode freezes the keyboard at the press until
                    // keyPressed allows events again. The pointer keeps moving.
                    pending.push_back({{root, keycode, modifiers},
                                       xcb_grab_key_checked(connection, 0, root, modifiers, keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)});
                }
            }
            bool taken = false;
            std::vector<Grab> made;
            for (const Pending& p : pending) {
                // The server refuses a grab another client holds. Any error here counts as taken,
                // and the errors are owned by the caller.
                if (xcb_generic_error_t* error = xcb_request_check(connection, p.cookie)) {
                    taken = true;
                    std::free(error);
                } else {
                    made.push_back(p.grab);
                }
            }
            if (taken) {
                // Half a grab would catch the key only with some lock states: all of it goes.
                for (const Grab& grab : made) {
                    xcb_ungrab_key(connection, grab.keycode, grab.root, grab.modifiers);
                }
                if (std::find(reported.begin(), reported.end(), combination) == reported.end()) {
                    reported.push_back(combination);
                    fnd::Log::writef(fnd::LogLevel::Notice, kLogComponent,
                                     "key %u with flags 0x%llx is held by another program and is not tapped",
                                     unsigned(combination.keyCode), static_cast<unsigned long long>(combination.flags));
                }
            } else {
                // Recorded only when every variant succeeded, so the list has no half-held
                // combination.
                grabs.insert(grabs.end(), made.begin(), made.end());
            }
        }
        xcb_flush(connection);
    }

    void ungrabAll() {
        for (const Grab& grab : grabs) {
            xcb_ungrab_key(connection, grab.keycode, grab.root, grab.modifiers);
        }
        grabs.clear();
        xcb_flush(connection);
    }

    // The old grabs go first: they carry the key codes and modifiers they were made with, which a
    // new mapping may have changed. While disabled nothing is taken again.
    void regrab() {
        ungrabAll();
        if (enabled) {
            grabAll();
        }
    }

    // The flags must match exactly, so a further modifier such as Shift makes it another
    // combination.
    bool taps(const KeyEventTap::TapEvent& event) const {
        return std::find(combinations.begin(), combinations.end(),
                         KeyEventTap::Combination{event.keyCode, event.flags}) != combinations.end();
    }

    void keyPressed(const xcb_key_press_event_t& press) {
        // Decoded even when the press turns out not to be tapped, so the held marks stay true.
        std::optional<KeyEventTap::TapEvent> event = decoder.press(press.detail, press.state, press.time);
        KeyEventTap::Answer answer = KeyEventTap::Answer::Pass;
        // Checked again because a press may have been queued before the grabs changed.
        if (event && enabled && taps(*event)) {
            answer = deliver(*event);
        }
        if (answer == KeyEventTap::Answer::Pass) {
            // A replayed press has its release delivered to the focused window, so the decoder
            // would otherwise think the key still held.
            decoder.passed(press.detail);
        }
        // Only a press that froze the keyboard is replayed or let go; for the others the server ignores this.
        xcb_allow_events(connection,
                         answer == KeyEventTap::Answer::Pass ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD,
                         press.time);
        // Unflushed, the answer could stay in the output buffer and leave the keyboard frozen.
        xcb_flush(connection);
    }

    // Events read while waiting for a reply sit in the connection's queue, not on its socket: drained after every
    // request that waits, too.
    void drain() {
        if (lost) {
            return;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            switch (event->response_type & 0x7f) {
            case XCB_KEY_PRESS:
                keyPressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
                break;
            case XCB_KEY_RELEASE: {
                const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                decoder.release(release->detail, release->time);
                break;
            }
            case XCB_MAPPING_NOTIFY:
                // A pointer remapping changes no key. For the others the mapping is read first,
                // since the new grabs are worked out from it.
                if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER) {
                    readMappings();
                    regrab();
                }
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            fnd::Log::error(kLogComponent, "the display connection was lost; keys are no longer tapped");
            lost = true;
            // Without the source the loop stops calling drain for a dead connection.
            source.reset();
        }
    }
};

std::shared_ptr<KeyEventTapX11> KeyEventTapX11::open() {
    auto impl = std::make_unique<Impl>();
    // A null name means the DISPLAY variable. XCB returns a connection object even on failure,
    // which Impl's destructor disconnects on the early return.
    impl->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(impl->connection)) {
        return nullptr;
    }
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(impl->connection)); it.rem; xcb_screen_next(&it)) {
        impl->roots.push_back(it.data->root);
    }
    return std::shared_ptr<KeyEventTapX11>(new KeyEventTapX11(std::move(impl)));
}

KeyEventTapX11::KeyEventTapX11(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
KeyEventTapX11::~KeyEventTapX11() = default;

void KeyEventTapX11::attach(fnd::RunLoop& loop, Deliver deliver) {
    impl_->deliver = std::move(deliver);
    impl_->readMappings();
    // The callback holds a plain pointer to Impl, so the source must be gone before Impl is;
    // detach drops it.
    impl_->source = loop.addFileDescriptor(xcb_get_file_descriptor(impl_->connection), POLLIN,
                                           [impl = impl_.get()](short) { impl->drain(); });
    // Reading the mappings waited for replies, so events may already be queued.
    impl_->drain();
}

void KeyEventTapX11::setEnabled(bool enabled) {
    if (enabled == impl_->enabled || impl_->lost) {
        return;
    }
    impl_->enabled = enabled;
    impl_->regrab();
    impl_->drain();
}

void KeyEventTapX11::setCombinations(const std::vector<KeyEventTap::Combination>& combinations) {
    if (impl_->lost) {
        return;
    }
    impl_->combinations = combinations;
    // A new set of combinations gets its refusals logged afresh.
    impl_->reported.clear();
    impl_->regrab();
    impl_->drain();
}

void KeyEventTapX11::detach() {
    // On a lost connection there is no server left to release grabs at.
    if (!impl_->lost) {
        impl_->ungrabAll();
    }
    impl_->source.reset();
    impl_->deliver = nullptr;
}

} // namespace ui
