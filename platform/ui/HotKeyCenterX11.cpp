/*
 * Grabs key combinations on the X root windows and turns the resulting key events into calls of
 * the centre's handler. The connection, the grabs and the key state live in a shared State, which
 * run-loop callbacks reach only through weak pointers, so a callback that runs late finds either a
 * live State or nothing. Events arrive through the descriptor source, or through a scheduled drain
 * after a call that waited for replies, and both end in handleEvents. Key state is kept per key
 * code, while a grab is matched by key code and modifiers with the locks masked out.
 */
#include "platform/ui/HotKeyCenterX11.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

namespace ui {
namespace {

constexpr const char* kLogComponent = "HotKeyCenter";
constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
// The core protocol's BadAccess, which a key grab gets when another client already holds the same
// combination on that window.
constexpr uint8_t kBadAccess = 10;
// The evdev rules' keycodes: what the kernel reports, moved up past the codes X reserves.
constexpr int kXKeycodeOffset = 8;

// `keycode` is the X code, offset included, and `modifiers` are X state bits without the locks, so
// both compare directly with an event. `ref` finds the entry on removal; `id` is what the handler
// receives.
struct Grab {
    HotKeyCenter::Ref ref;
    uint32_t id;
    xcb_keycode_t keycode;
    uint16_t modifiers;
};

// Held means the refusals seen were all BadAccess; a single error of another kind makes the result
// Failed.
enum class GrabResult { Taken, Held, Failed };

} // namespace

struct HotKeyCenterX11::State {
    xcb_connection_t* connection = nullptr;
    std::vector<xcb_window_t> roots;
    xcb_keycode_t minKeycode = 8;
    xcb_keycode_t maxKeycode = 255;
    uint16_t numLockMask = 0;
    std::vector<Grab> grabs;
    // Which grabbed keys are down, and when each was last released: X repeats a held key as a release and a press
    // with one time stamp, or (with detectable auto-repeat) as presses without releases.
    std::array<bool, 256> down{};
    std::array<bool, 256> released{};
    std::array<xcb_timestamp_t, 256> releaseTime{};
    std::unique_ptr<fnd::RunLoop::Source> source;
    // Cleared when the centre goes, so events already read deliver nothing.
    std::function<void(uint32_t)> deliver;
    bool drainScheduled = false;
    bool lossLogged = false;

    ~State() {
        // The source goes first, because disconnecting closes the descriptor it watches.
        source.reset();
        if (connection) {
            xcb_disconnect(connection);
        }
    }

    // Finds the key codes that carry the Num Lock symbol and returns the bits of the modifiers
    // they are assigned to. A missing reply yields 0. The key code range must already be set from
    // the server's setup.
    uint16_t readNumLockMask() {
        xcb_get_modifier_mapping_reply_t* modifiers =
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        // The full range 8 to 255 gives 248, which still fits the request's 8-bit count.
        const int count = maxKeycode - minKeycode + 1;
        xcb_get_keyboard_mapping_reply_t* keyboard = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, minKeycode, static_cast<uint8_t>(count)), nullptr);
        uint16_t mask = 0;
        if (modifiers && keyboard && keyboard->keysyms_per_keycode > 0) {
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard);
            const int symbolCount = xcb_get_keyboard_mapping_keysyms_length(keyboard);
            auto isNumLock = [&](xcb_keycode_t keycode) {
                if (keycode < minKeycode || keycode > maxKeycode) {
                    return false;
                }
                // Symbols lie in one flat table, a fixed number per key: with 7 per key and a
                // lowest code of 8, key code 77 starts at (77 - 8) * 7 = 483.
                const int first = (keycode - minKeycode) * keyboard->keysyms_per_keycode;
                for (int i = first; i < first + keyboard->keysyms_per_keycode && i < symbolCount; ++i) {
                    if (keysyms[i] == kNumLockKeysym) {
                        return true;
                    }
                }
                return false;
            };
            const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
            const int perModifier = modifiers->keycodes_per_modifier;
            // The table has eight rows, Shift to Mod5, of `perModifier` key codes each, with 0 for
            // an empty slot. Num Lock found in row 4 sets 1 << 4 = 0x10, which is Mod2.
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    if (keycodes[modifier * perModifier + i] != 0 && isNumLock(keycodes[modifier * perModifier + i])) {
                        mask |= static_cast<uint16_t>(1u << modifier);
                    }
                }
            }
        }
        std::free(modifiers);
        std::free(keyboard);
        return mask;
    }

    // Waits until the server has done what was sent, so another client that grabs or types the key next finds it
    // free; X orders requests per client only.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    // All or nothing: when one variant on one screen is refused, the ones taken are given back.
    GrabResult grab(xcb_keycode_t keycode, uint16_t modifiers) {
        struct Request {
            xcb_window_t root;
            uint16_t modifiers;
            xcb_void_cookie_t cookie;
        };
        std::vector<Request> requests;
        for (xcb_window_t root : roots) {
            for (uint16_t variant : DesktopModifiers::lockVariants(modifiers, numLockMask)) {
                // All requests go out before the first answer is awaited, which spares a round
                // trip per variant. The asynchronous modes keep keyboard and pointer events
                // flowing; a synchronous grab would freeze them until the client released them.
                requests.push_back({root, variant,
                                    xcb_grab_key_checked(connection, 1, root, variant, keycode, XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC)});
            }
        }
        GrabResult result = GrabResult::Taken;
        std::vector<Request> taken;
        for (const Request& request : requests) {
            // Every cookie is checked even after a refusal, since only the answers tell which
            // variants were taken and must be given back. If just the Caps Lock variant is held
            // elsewhere, the others are returned and the result is Held.
            if (xcb_generic_error_t* error = xcb_request_check(connection, request.cookie)) {
                if (result != GrabResult::Failed) {
                    result = error->error_code == kBadAccess ? GrabResult::Held : GrabResult::Failed;
                }
                std::free(error);
            } else {
                taken.push_back(request);
            }
        }
        if (result != GrabResult::Taken) {
            for (const Request& request : taken) {
                xcb_ungrab_key(connection, keycode, request.root, request.modifiers);
            }
            sync();
        }
        // The key starts afresh, so a press from before this grab cannot make the next one look
        // like a repeat.
        down[keycode] = false;
        released[keycode] = false;
        return result;
    }

    // Must run with the Num Lock mask the grab was made with; another mask would name other
    // variants and leave the old ones in place.
    void ungrab(xcb_keycode_t keycode, uint16_t modifiers) {
        for (xcb_window_t root : roots) {
            for (uint16_t variant : DesktopModifiers::lockVariants(modifiers, numLockMask)) {
                xcb_ungrab_key(connection, keycode, root, variant);
            }
        }
        sync();
        down[keycode] = false;
        released[keycode] = false;
    }

    // The order matters: release with the old Num Lock mask, read the new one, then grab with it.
    // An entry whose grab fails stays in the list, so the next mapping change tries it again.
    void regrabAll() {
        for (const Grab& g : grabs) {
            ungrab(g.keycode, g.modifiers);
        }
        numLockMask = readNumLockMask();
        for (const Grab& g : grabs) {
            if (grab(g.keycode, g.modifiers) != GrabResult::Taken) {
                fnd::Log::writef(fnd::LogLevel::Notice, kLogComponent,
                                 "hot key %u lost its grab when the keyboard mapping changed", g.id);
            }
        }
    }

    void keyPressed(const xcb_key_press_event_t& event) {
        const xcb_keycode_t keycode = event.detail;
        // A press is a repeat if the key is still down, or if its last release has the same time
        // stamp: release at 5000 and press at 5000 is a repeat, press at 5080 is new. `released`
        // keeps the initial time of 0 from passing as a real release.
        const bool repeat = down[keycode] || (released[keycode] && releaseTime[keycode] == event.time);
        down[keycode] = true;
        if (repeat) {
            return;
        }
        // Caps Lock and Num Lock are dropped here, so an event from any of the lock variants
        // matches the one stored entry.
        const uint16_t modifiers = event.state & DesktopModifiers::kXMask;
        for (const Grab& g : grabs) {
            if (g.keycode == keycode && g.modifiers == modifiers) {
                if (deliver) {
                    deliver(g.id);
                }
                // Returning at once matters, because the handler may register or unregister keys
                // and so change the vector being walked.
                return;
            }
        }
    }

    void keyReleased(const xcb_key_release_event_t& event) {
        down[event.detail] = false;
        released[event.detail] = true;
        releaseTime[event.detail] = event.time;
    }

    // Reads what xcb holds, including what it took in while waiting for replies.
    static void handleEvents(const std::shared_ptr<State>& state) {
        // Cleared before reading, so a handler that registers a key during this pass can schedule
        // another drain.
        state->drainScheduled = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(state->connection)) {
            // The top bit only marks events sent by another client, so it is masked off. Errors of
            // unchecked requests have type 0 and fall to the default.
            switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS:
                state->keyPressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
                break;
            case XCB_KEY_RELEASE:
                state->keyReleased(*reinterpret_cast<xcb_key_release_event_t*>(event));
                break;
            case XCB_MAPPING_NOTIFY:
                state->regrabAll();
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(state->connection) && !state->lossLogged) {
            state->lossLogged = true;
            fnd::Log::error(kLogComponent, "the X connection of the hot keys was lost; hot keys no longer fire");
            state->source.reset();
        }
    }

    // Replies waited for may have brought events into xcb's queue, where the descriptor no longer shows them.
    static void scheduleDrain(const std::shared_ptr<State>& state) {
        if (state->drainScheduled) {
            return;
        }
        state->drainScheduled = true;
        // Weak, so a queued drain does not keep the connection open after the centre is gone.
        std::weak_ptr<State> weak = state;
        fnd::RunLoop::main().perform(
            [weak] {
                if (std::shared_ptr<State> s = weak.lock()) {
                    handleEvents(s);
                }
            },
            {fnd::kRunLoopCommonModes});
    }
};

std::unique_ptr<HotKeyCenterX11> HotKeyCenterX11::open(const std::string& displayName) {
    auto state = std::make_shared<State>();
    state->connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
    // xcb_connect returns an object even on failure, so this is the only test for it; ~State
    // disconnects that object too.
    if (xcb_connection_has_error(state->connection)) {
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(state->connection);
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        state->roots.push_back(it.data->root);
    }
    state->minKeycode = setup->min_keycode;
    state->maxKeycode = setup->max_keycode;
    // Needs the key code range set just above.
    state->numLockMask = state->readNumLockMask();
    // State owns the source and the source owns this callback, so a shared pointer here would be a
    // cycle that never frees the connection.
    std::weak_ptr<State> weak = state;
    state->source =
        fnd::RunLoop::main().addFileDescriptor(xcb_get_file_descriptor(state->connection), POLLIN, [weak](short) {
            if (std::shared_ptr<State> s = weak.lock()) {
                State::handleEvents(s);
            }
        });
    std::unique_ptr<HotKeyCenterX11> center(new HotKeyCenterX11(state));
    return center;
}

HotKeyCenterX11::HotKeyCenterX11(std::shared_ptr<State> state) : state_(std::move(state)) {
    state_->deliver = [this](uint32_t id) { deliver(id); };
}

HotKeyCenterX11::~HotKeyCenterX11() {
    // The callback captures `this`, while State can outlive the centre for as long as handleEvents
    // holds it.
    state_->deliver = nullptr;
}

uint16_t HotKeyCenterX11::numLockMask() const {
    return state_->numLockMask;
}

HotKeyCenter::Status HotKeyCenterX11::add(const Registration& registration) {
    if (xcb_connection_has_error(state_->connection)) {
        return Status::Unavailable;
    }
    // For K the evdev code is 37, so the X key code is 45. The sum stays an int until the range
    // check has passed, because narrowing first could wrap it into a valid code.
    const int keycode = KeyCodes::toEvdev(registration.keyCode) + kXKeycodeOffset;
    if (keycode < state_->minKeycode || keycode > state_->maxKeycode) {
        return Status::Unavailable;
    }
    const uint16_t modifiers = DesktopModifiers::toX(DesktopModifiers::fromServiceBits(registration.modifiers));
    const GrabResult result = state_->grab(static_cast<xcb_keycode_t>(keycode), modifiers);
    // Done for refused grabs too, as their answers were waited for all the same.
    State::scheduleDrain(state_);
    switch (result) {
    case GrabResult::Taken:
        state_->grabs.push_back({registration.ref, registration.id, static_cast<xcb_keycode_t>(keycode), modifiers});
        return Status::Ok;
    case GrabResult::Held:
        return Status::InUse;
    case GrabResult::Failed:
        break;
    }
    return Status::Unavailable;
}

void HotKeyCenterX11::remove(const Registration& registration) {
    std::vector<Grab>& grabs = state_->grabs;
    for (auto it = grabs.begin(); it != grabs.end(); ++it) {
        if (it->ref == registration.ref) {
            // Copied because erasing invalidates the reference. With the entry gone first, presses
            // still queued match nothing.
            const Grab g = *it;
            grabs.erase(it);
            state_->ungrab(g.keycode, g.modifiers);
            State::scheduleDrain(state_);
            return;
        }
    }
}

} // namespace ui
