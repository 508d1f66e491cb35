/*
 * Drives the X11 hot keys against a real server under Xvfb, with xdotool as the keyboard and a
 * second client as the rest of the desktop. Presses go from xdotool to the server, which hands
 * them to the centre's grab or to the client's focused window; the centre's share shows up in
 * `calls_` once the main run loop has run. Absence is proven by order: a marker key pressed after
 * the one under test must arrive, and whatever the earlier key caused has then arrived before it.
 */
#include "platform/ui/HotKeyCenterX11.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace ui {
namespace {

using Status = HotKeyCenter::Status;
using test::XvfbDisplay;

constexpr uint32_t kCmdOption = DesktopModifiers::kServiceCommand | DesktopModifiers::kServiceOption;
// What `kCmdOption` becomes in X terms: Command is Control and Option is Mod1.
constexpr uint16_t kXControlAlt = DesktopModifiers::kXControl | DesktopModifiers::kXMod1;
// X key codes of k and x on the server's evdev keyboard (evdev + 8).
constexpr uint8_t kXk = 45, kXx = 53;

// The test's own X client: a focused window that notes the key presses it gets, grabs of its own, and the
// server's modifier state and mapping.
class TestClient {
public:
    explicit TestClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~TestClient() { xcb_disconnect(connection_); }
    // The object owns its connection, so a copy would disconnect it twice.
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

    // Returns true only once the server confirms the focus. The wait for the map event comes first
    // because X refuses focus to a window that is not viewable yet.
    bool showFocusedWindow() {
        window_ = xcb_generate_id(connection_);
        // Structure events are selected as well, since the map notification that pump() looks for
        // comes with them.
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root(), 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        if (!XvfbDisplay::waitFor([&] { return mapped_; }, [&] { pump(); })) {
            return false;
        }
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        // The reply does double duty: asking flushes the focus request, and the answer says
        // whether it took effect.
        auto* focus = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const bool focused = focus && focus->focus == window_;
        std::free(focus);
        return focused;
    }

    // The key codes of the presses the window got, each with its modifier state.
    struct Press {
        uint8_t keycode;
        uint16_t state;
    };
    // Reads pending events first, so polling this is enough to see new presses. The reference is
    // to the live list, and a later call may move its elements.
    const std::vector<Press>& presses() {
        pump();
        return presses_;
    }

    // Waits for the server's verdict, so false means the combination was refused, for instance
    // because the centre holds it. A grab that succeeds lasts as long as this client's connection.
    bool grab(uint8_t keycode, uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root(), modifiers, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // The core modifier state the server reports now, locks included.
    uint16_t modifierState() {
        auto* pointer = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root()), nullptr);
        // The low eight bits are Shift, Lock, Control and Mod1 to Mod5; the pointer buttons above
        // them are cut off.
        const uint16_t state = pointer ? pointer->mask & 0xFF : 0;
        std::free(pointer);
        return state;
    }

    // Moves the keys of one modifier to another, as a user's xmodmap would; modifiers by index (Shift 0, Lock 1,
    // Control 2, Mod1 3 … Mod5 7).
    bool moveModifier(int from, int to) {
        auto* mapping = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (!mapping) {
            return false;
        }
        const int perModifier = mapping->keycodes_per_modifier;
        std::vector<xcb_keycode_t> keycodes(xcb_get_modifier_mapping_keycodes(mapping),
                                            xcb_get_modifier_mapping_keycodes(mapping) + 8 * perModifier);
        std::free(mapping);
        // Each modifier owns a row of `perModifier` slots. With 4 per row, moving 4 to 5 copies
        // slots 16–19 over 20–23 and then clears 16–19; what the target row held is lost.
        std::copy_n(keycodes.begin() + from * perModifier, perModifier, keycodes.begin() + to * perModifier);
        std::fill_n(keycodes.begin() + from * perModifier, perModifier, 0);
        auto* reply = xcb_set_modifier_mapping_reply(
            connection_, xcb_set_modifier_mapping(connection_, static_cast<uint8_t>(perModifier), keycodes.data()),
            nullptr);
        // The server can answer but decline, for example while affected keys are down, so a reply
        // alone is not success.
        const bool done = reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
        std::free(reply);
        return done;
    }

private:
    void pump() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY) {
                mapped_ = true;
            } else if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                presses_.push_back({key->detail, key->state});
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    bool mapped_ = false;
    std::vector<Press> presses_;
};

class HotKeyCenterX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::None);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::None, &why);
        ASSERT_TRUE(display_) << why;
        center_ = HotKeyCenterX11::open(display_->name());
        ASSERT_TRUE(center_);
        center_->setHandler([this](uint32_t id) { calls_.push_back(id); });
        client_ = std::make_unique<TestClient>(display_->name());
        ASSERT_TRUE(client_->connected());
    }

    void key(const std::vector<std::string>& keys) {
        std::vector<std::string> arguments = {"xdotool", "key"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        display_->run(arguments);
    }
    // Turns the main run loop, where the centre's connection is read. It stops at `count` or more,
    // so surplus calls remain for the comparison to catch.
    bool waitForCalls(size_t count) {
        return XvfbDisplay::waitFor([&] { return calls_.size() >= count; },
                                    [] { fnd::RunLoop::main().runOnce(fnd::kDefaultRunLoopMode); });
    }

    // Members are destroyed in reverse order, so the client and the centre disconnect before the
    // display goes.
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<HotKeyCenterX11> center_;
    std::unique_ptr<TestClient> client_;
    std::vector<uint32_t> calls_;
};

TEST_F(HotKeyCenterX11Test, CommandOptionKFiresOnceForCtrlAltKWhateverTheLocks) {
    ASSERT_EQ(center_->registerHotKey(KeyCodes::kK, kCmdOption, 7).status, Status::Ok);
    // A second key marks the end of each round: X keeps the order, so every call for k came before it.
    ASSERT_EQ(center_->registerHotKey(KeyCodes::kX, kCmdOption, 99).status, Status::Ok);
    const uint16_t numLock = center_->numLockMask();
    ASSERT_NE(numLock, 0);
    struct Round {
        const char* lockKey;
        uint16_t locksOn;
    };
    // Lock keys toggle and their state carries over: none, Num Lock, both, then Caps Lock alone
    // after the second Num_Lock press. That covers all four variants.
    const Round rounds[] = {
        {nullptr, 0},
        {"Num_Lock", numLock},
        {"Caps_Lock", static_cast<uint16_t>(numLock | DesktopModifiers::kXLock)},
        {"Num_Lock", DesktopModifiers::kXLock},
    };
    std::vector<uint32_t> expected;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.lockKey ? round.lockKey : "no lock");
        if (round.lockKey) {
            key({round.lockKey});
        }
        // Confirms that the toggle took effect; otherwise a round could pass without testing its
        // lock state.
        ASSERT_EQ(client_->modifierState() & (numLock | DesktopModifiers::kXLock), round.locksOn);
        key({"ctrl+alt+k", "ctrl+alt+x"});
        expected.insert(expected.end(), {7, 99});
        ASSERT_TRUE(waitForCalls(expected.size()));
        EXPECT_EQ(calls_, expected);
    }
}

TEST_F(HotKeyCenterX11Test, AHeldKeyFiresOnce) {
    ASSERT_EQ(center_->registerHotKey(KeyCodes::kK, kCmdOption, 7).status, Status::Ok);
    ASSERT_EQ(center_->registerHotKey(KeyCodes::kX, kCmdOption, 99).status, Status::Ok);
    // Held well past the server's repeat delay (660 ms), so the server repeats it many times.
    display_->run({"xdotool", "keydown", "ctrl+alt+k", "sleep", "1.5", "keyup", "k", "keyup", "ctrl+alt"});
    // Had the repeats fired, extra 7s would stand before the 99.
    key({"ctrl+alt+x"});
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls_, (std::vector<uint32_t>{7, 99}));
}

TEST_F(HotKeyCenterX11Test, ACombinationAnotherClientGrabbedIsInUseAndLeavesNoGrabBehind) {
    // The other client holds only the Caps Lock variant: the plain one is taken first, then given back.
    ASSERT_TRUE(client_->grab(kXk, kXControlAlt | DesktopModifiers::kXLock));
    HotKeyCenter::Result result = center_->registerHotKey(KeyCodes::kK, kCmdOption, 7);
    EXPECT_EQ(result.status, Status::InUse);
    EXPECT_EQ(result.ref, HotKeyCenter::kNoRef);
    EXPECT_TRUE(center_->registrations().empty());
    // These succeed only if the centre gave back the plain and the Num Lock variant when the Caps
    // Lock one was refused.
    EXPECT_TRUE(client_->grab(kXk, kXControlAlt));
    EXPECT_TRUE(client_->grab(kXk, kXControlAlt | center_->numLockMask()));
}

TEST_F(HotKeyCenterX11Test, AfterUnregisteringTheKeyReachesTheFocusedWindow) {
    ASSERT_TRUE(client_->showFocusedWindow());
    HotKeyCenter::Ref ref = center_->registerHotKey(KeyCodes::kK, kCmdOption, 7).ref;
    ASSERT_NE(ref, HotKeyCenter::kNoRef);
    // The plain x is not grabbed and reaches the window after the k, so once it is seen, a k that
    // slipped past the grab would be in the list too.
    key({"ctrl+alt+k", "x"});
    ASSERT_TRUE(waitForCalls(1));
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        const auto& presses = client_->presses();
        return std::any_of(presses.begin(), presses.end(), [](const auto& p) { return p.keycode == kXx; });
    }));
    for (const TestClient::Press& press : client_->presses()) {
        EXPECT_NE(press.keycode, kXk) << "the grab took the key from the window";
    }

    // Unregistering waits for the server to drop the grabs, so the next press cannot overtake the
    // release.
    center_->unregisterHotKey(ref);
    key({"ctrl+alt+k"});
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        const auto& presses = client_->presses();
        return std::any_of(presses.begin(), presses.end(), [](const auto& p) { return p.keycode == kXk; });
    }));
    const auto& presses = client_->presses();
    const auto k = std::find_if(presses.begin(), presses.end(), [](const auto& p) { return p.keycode == kXk; });
    EXPECT_EQ(k->state & DesktopModifiers::kXMask, kXControlAlt);
    // One turn of the loop gives a wrongly kept grab the chance to report the second press before
    // the count is compared.
    fnd::RunLoop::main().runOnce(fnd::kDefaultRunLoopMode);
    EXPECT_EQ(calls_, std::vector<uint32_t>{7});
}

TEST_F(HotKeyCenterX11Test, NumLockMovedToAnotherModifierIsGrabbedThere) {
    ASSERT_EQ(center_->registerHotKey(KeyCodes::kK, kCmdOption, 7).status, Status::Ok);
    ASSERT_EQ(center_->numLockMask(), 0x10) << "the server's usual mapping puts Num Lock on Mod2";
    ASSERT_TRUE(client_->moveModifier(4, 5)) << "Mod2 to Mod3";
    // The centre learns of the change from a mapping event, so the loop must run. Index 5 gives 1
    // << 5 = 0x20, and the regrab is finished by the time that pass returns.
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return center_->numLockMask() == 0x20; },
                                     [] { fnd::RunLoop::main().runOnce(fnd::kDefaultRunLoopMode); }));
    key({"Num_Lock"});
    // 0x30 covers Mod2 and Mod3, so 0x20 means Num Lock now sets Mod3 and no longer Mod2. The next
    // press can fire only through a variant grabbed with the new bit.
    ASSERT_EQ(client_->modifierState() & 0x30, 0x20);
    key({"ctrl+alt+k"});
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls_, std::vector<uint32_t>{7});
}

// Stands outside the fixture, so it needs no Xvfb and runs even where the other tests are skipped.
TEST(HotKeyCenterX11OpenTest, ADisplayThatDoesNotOpenGivesNoCentre) {
    EXPECT_EQ(HotKeyCenterX11::open(":4999"), nullptr);
}

} // namespace
} // namespace ui
