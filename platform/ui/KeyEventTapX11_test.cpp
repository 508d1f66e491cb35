/*
 * Runs a real tap against a private Xvfb server and checks what it and another client each
 * receive. Keys come from xdotool, the other client owns the focused window, and the tap's
 * callback notes events and gives the answer the test has chosen. The tap works on its own thread,
 * so tests first wait until it reports a press before they count anything. A final untapped key
 * marks the point where the earlier ones have been dealt with.
 */
#include "platform/ui/KeyEventTapX11.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/InputTrust.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ui {
namespace {

using Answer = KeyEventTap::Answer;
using TapEvent = KeyEventTap::TapEvent;

constexpr uint64_t kCommandOption = DesktopModifiers::kCommand | DesktopModifiers::kOption;
// The same two keys on the X side: Ctrl+Alt there is Command-Option for the tap.
constexpr uint16_t kXControlAlt = DesktopModifiers::kXControl | DesktopModifiers::kXMod1;
// X key codes of k, j and x on the server's evdev keyboard.
constexpr uint8_t kXk = 45, kXj = 44, kXx = 53;
// Where the server's modifier mapping puts Num Lock.
constexpr uint16_t kXNumLock = 0x10;

// Another X client: a focused window of its own that notes the key presses it gets, and grabs of its own.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection_); }

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

    // Creates the window, waits until it is mapped and gives it the focus. The order matters,
    // since X refuses focus to a window that is not viewable.
    bool showFocusedWindow() {
        window_ = xcb_generate_id(connection_);
        // Structure events bring the map notice that pump waits for; key presses are what the
        // tests examine.
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root(), 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        if (!test::XvfbDisplay::waitFor([&] { return mapped_; }, [&] { pump(); })) {
            return false;
        }
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        // Asking for the focus back forces a round trip, so the request before it has been handled
        // when the answer arrives.
        auto focus = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const bool focused = focus && focus->focus == window_;
        std::free(focus);
        return focused;
    }

    // Whether this client could grab the key itself now; a grab it gets is let go at once.
    bool canGrab(uint8_t keycode, uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 0, root(), modifiers, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::free(error);
            return false;
        }
        // Let go straight away, or the probe itself would keep the combination from the tap.
        xcb_ungrab_key(connection_, keycode, root(), modifiers);
        xcb_flush(connection_);
        return true;
    }
    // Unlike the probe above, this grab stays until the client disconnects or ungrabs it.
    bool grab(uint8_t keycode, uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 0, root(), modifiers, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // Takes what has arrived without blocking, so it can be called over and over inside a wait.
    void pump() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                mapped_ = true;
            } else if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                presses.push_back({press->detail, press->state});
            }
            std::free(event);
        }
    }

    struct Press {
        uint8_t keycode;
        uint16_t state;
    };
    std::vector<Press> presses;

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    bool mapped_ = false;
};

// A tap on a private X server, pressed by xdotool while another client's window has the focus.
class KeyEventTapX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_SKIP_WITHOUT_XVFB(test::XvfbDisplay::WindowManager::None);
        // The machine's own session must not make this one look like Wayland.
        for (const char* name : {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY"}) {
            if (const char* value = std::getenv(name)) {
                // Kept so that TearDown can put the variables back for later tests in the process.
                saved_.emplace_back(name, value);
                unsetenv(name);
            }
        }
        std::string why;
        display = test::XvfbDisplay::start(test::XvfbDisplay::WindowManager::None, &why);
        ASSERT_TRUE(display) << why;
        client = std::make_unique<OtherClient>(display->name());
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(client->showFocusedWindow());
    }
    void TearDown() override {
        // The tap and the client are connected to the server, so both go before the display does.
        tap.reset();
        client.reset();
        display.reset();
        for (const auto& [name, value] : saved_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // The assertions return from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void createTap() {
        ASSERT_TRUE(InputTrust::isTrusted(false)) << "an X11 display that opens";
        // Called on the tap's thread, so the event list is behind a mutex and the answer is
        // atomic.
        tap = KeyEventTap::create([this](const TapEvent& event) {
            std::lock_guard lock(mutex);
            seen.push_back(event);
            return answer.load();
        });
        ASSERT_TRUE(tap);
    }
    size_t seenCount() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
    // Presses the keys, then a sentinel key no one taps: once the window has the sentinel, whatever the keys
    // became has happened. Answers the key codes the window got before the sentinel.
    std::vector<OtherClient::Press> press(const std::string& keys) {
        // Presses from earlier calls stay in the list. Starting here keeps an old sentinel from
        // ending the wait too soon.
        const size_t first = client->presses.size();
        std::vector<std::string> arguments = {"xdotool", "key"};
        std::istringstream words(keys);
        // Each word is one xdotool argument: "Caps_Lock ctrl+alt+k Caps_Lock" becomes three key
        // strokes in one run.
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        display->run(arguments);
        display->run({"xdotool", "key", "x"});
        auto sentinel = [&] {
            for (size_t i = first; i < client->presses.size(); ++i) {
                if (client->presses[i].keycode == kXx) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(test::XvfbDisplay::waitFor(sentinel, [&] { client->pump(); })) << "the sentinel never came";
        std::vector<OtherClient::Press> got;
        // The result can hold the modifier keys as well, since the window receives Ctrl and Alt
        // even when K is swallowed. Tests therefore look for a key code and not for an empty list.
        for (size_t i = first; i < client->presses.size() && client->presses[i].keycode != kXx; ++i) {
            got.push_back(client->presses[i]);
        }
        return got;
    }
    // The tap's grabs go in on its own thread. Probing them with grabs of another client could take a combination
    // just before the tap does, so the keys are pressed, passed on, until the tap reports them.
    bool tapReports(const std::string& keys) {
        // Pass while probing, whatever the test chose; the choice is put back below.
        const Answer wanted = answer.exchange(Answer::Pass);
        // Each poll presses the keys again, so the number of events seen by the end is not fixed.
        // That is why the list is cleared afterwards and tests count from zero.
        const bool reported = test::XvfbDisplay::waitFor([&] {
            press(keys);
            return seenCount() > 0;
        });
        answer = wanted;
        std::lock_guard lock(mutex);
        seen.clear();
        return reported;
    }
    static bool has(const std::vector<OtherClient::Press>& presses, uint8_t keycode) {
        for (const auto& p : presses) {
            if (p.keycode == keycode) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<test::XvfbDisplay> display;
    std::unique_ptr<OtherClient> client;
    std::unique_ptr<KeyEventTap> tap;
    // Swallow unless a test says otherwise, so a key that reaches the window shows that the tap
    // missed it.
    std::atomic<Answer> answer{Answer::Swallow};
    std::mutex mutex;
    std::vector<TapEvent> seen;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(KeyEventTapX11Test, SwallowKeepsTheKeyFromTheFocusedWindowPassDeliversItAndDisabledLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(createTap());
    tap->setTappedCombinations({{KeyCodes::kK, kCommandOption}});
    tap->setEnabled(true);
    // Returns only after the tap has reported the key, so the grab probes that follow do not race
    // with the grabbing.
    ASSERT_TRUE(tapReports("ctrl+alt+k"));
    // The tap holds every lock variant.
    EXPECT_FALSE(client->canGrab(kXk, kXControlAlt));
    EXPECT_FALSE(client->canGrab(kXk, kXControlAlt | DesktopModifiers::kXLock));
    EXPECT_FALSE(client->canGrab(kXk, kXControlAlt | kXNumLock | DesktopModifiers::kXLock));
    EXPECT_TRUE(client->canGrab(kXk, DesktopModifiers::kXControl)) << "only the tapped combination is held";

    struct Case {
        const char* what;
        const char* keys;
        Answer answer;
        bool reachesWindow;
        const char* characters;
    };
    // The lock keys are pressed before and after, so each case leaves the lock state as it found
    // it. Caps Lock changes the character to K but not the flags, which are compared with one
    // value throughout.
    const Case cases[] = {
        {"swallowed", "ctrl+alt+k", Answer::Swallow, false, "k"},
        {"passed", "ctrl+alt+k", Answer::Pass, true, "k"},
        {"Caps Lock on, swallowed", "Caps_Lock ctrl+alt+k Caps_Lock", Answer::Swallow, false, "K"},
        {"Num Lock on, passed", "Num_Lock ctrl+alt+k Num_Lock", Answer::Pass, true, "k"},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        const size_t before = seenCount();
        std::vector<OtherClient::Press> got = press(c.keys);
        EXPECT_EQ(has(got, kXk), c.reachesWindow) << c.what;
        // Fatal, because the code below reads the last event. Exactly one more also shows that the
        // lock keys were not delivered to the tap.
        ASSERT_EQ(seenCount(), before + 1) << c.what;
        std::lock_guard lock(mutex);
        const TapEvent& event = seen.back();
        EXPECT_EQ(event.type, TapEvent::kKeyDown) << c.what;
        EXPECT_EQ(event.keyCode, KeyCodes::kK) << c.what;
        EXPECT_EQ(event.flags, kCommandOption) << c.what;
        EXPECT_FALSE(event.isRepeat) << c.what;
        EXPECT_EQ(event.characters, c.characters) << c.what;
    }

    tap->setEnabled(false);
    // Disabling takes effect on the tap's thread, so the test polls until the combination is free.
    // Probing is harmless now, as the tap no longer wants it.
    ASSERT_TRUE(test::XvfbDisplay::waitFor([&] { return client->canGrab(kXk, kXControlAlt); }));
    const size_t before = seenCount();
    EXPECT_TRUE(has(press("ctrl+alt+k"), kXk)) << "a disabled tap holds nothing";
    EXPECT_EQ(seenCount(), before);
}

TEST_F(KeyEventTapX11Test, ACombinationAnotherClientHoldsIsLeftWholeToItAndTheOthersAreTapped) {
    // Grabbed before the tap exists, so the tap is certain to be refused this one variant.
    ASSERT_TRUE(client->grab(kXj, kXControlAlt));
    ASSERT_NO_FATAL_FAILURE(createTap());
    tap->setTappedCombinations({{KeyCodes::kJ, kCommandOption}, {KeyCodes::kK, kCommandOption}});
    tap->setEnabled(true);
    // K is listed after J, so once K is reported J has been tried and given up.
    ASSERT_TRUE(tapReports("ctrl+alt+k"));
    // The variants it could take of the held one were let go again.
    EXPECT_TRUE(client->canGrab(kXj, kXControlAlt | DesktopModifiers::kXLock));

    // The other client's own grab takes this press, so the tap's count must stay at 0.
    press("ctrl+alt+j");
    EXPECT_EQ(seenCount(), 0u);
    // The answer is still Swallow, so K must not reach the window: being refused J does not affect
    // K.
    EXPECT_FALSE(has(press("ctrl+alt+k"), kXk));
    EXPECT_EQ(seenCount(), 1u);
}

} // namespace
} // namespace ui
