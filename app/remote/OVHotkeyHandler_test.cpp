#include "app/remote/OVHotkeyHandler.h"

#include "app/remote/OVHotKeyEditor.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyDelegate.h"
#include "app/remote/testsupport/HotKeysTestWorld.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/Event.h"
#include "platform/ui/HotKeyCenterSimulated.h"
#include "platform/ui/HotKeyCenterX11.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/KeyEventTapSimulated.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using remotetest::HotKeysTestWorld;
using Answer = ui::KeyEventTap::Answer;
using TapEvent = ui::KeyEventTap::TapEvent;
using Mode = OVHotkeyHandler::Mode;

constexpr uint32_t kCommand = ui::DesktopModifiers::kCommand;
constexpr uint32_t kControlOption = ui::DesktopModifiers::kControl | ui::DesktopModifiers::kOption;

struct RecordingDelegate : OVHotkeyDelegate {
    void handleAction(int64_t action) override { actions.push_back(action); }
    std::vector<int64_t> actions;
};

struct FakeEditor : OVHotKeyEditor {
    bool isEditingInProgress() override { return recording; }
    void handleKeyEvent(const ui::Event& event) override { keys.push_back(event.keyCode()); }
    bool recording = false;
    std::vector<uint16_t> keys;
};

// Runs what the tap's thread handed to the main queue.
void drainMain() {
    for (int pass = 0; pass < 3; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
}

class OVHotkeyHandlerTest : public testing::Test {
protected:
    OVHotkeyHandlerTest() { handler->setDelegate(&delegate); }

    // The shipped entry at a position.
    static const fnd::Value& shipped(size_t position) {
        static const fnd::Value list = HotKeysTestWorld::shippedDefaults();
        return (*list[OVHotKeysDefaults::kHotKeyListKey].asArray())[position];
    }
    static uint16_t keyOf(size_t position) {
        return static_cast<uint16_t>(shipped(position)[OVHotKeysDefaults::kKeyKey].intValue());
    }
    static uint32_t modifierOf(size_t position) {
        return static_cast<uint32_t>(shipped(position)[OVHotKeysDefaults::kModifierKey].intValue());
    }
    static TapEvent press(uint16_t key, uint64_t flags, int32_t type = TapEvent::kKeyDown, bool repeat = false) {
        TapEvent event;
        event.type = type;
        event.keyCode = key;
        event.flags = flags;
        event.isRepeat = repeat;
        event.characters = "x";
        return event;
    }
    std::vector<uint32_t> registeredIds() {
        std::vector<uint32_t> ids;
        for (const ui::HotKeyCenter::Registration& registration : world.hotKeyCenter().registrations()) {
            ids.push_back(registration.id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void useAnyKeyMode() {
        world.setTrusted(true);
        OVHotKeysDefaults::sharedHotkeyDefaults()->setUseAcessibilityForHotKey(1);
        ASSERT_TRUE(handler->isAuthenticated());
    }

    HotKeysTestWorld world;
    OVHotkeyHandler* handler = OVHotkeyHandler::sharedHotKeyHandler();
    RecordingDelegate delegate;
};

// Entry i goes to slot i with id i + 1, in the service's modifier bits; the desktop's own shortcuts, entries
// without a key and everything past the tenth slot stay out, and a second start or a stop leaves nothing behind.
TEST_F(OVHotkeyHandlerTest, RegistrationSkipsDesktopShortcutsAndStopsAtTenSlots) {
    fnd::Array entries;
    for (int64_t position = 0; position < 12; ++position) {
        entries.push_back(HotKeysTestWorld::entry(position == 5 ? int64_t{-1} : position, int64_t{kCommand},
                                                  position == 5 ? "---" : "⌘" + std::to_string(position), position));
    }
    OVHotKeysDefaults::sharedHotkeyDefaults()->setHotKeysList(HotKeysTestWorld::list(entries));
    world.setDesktopShortcuts({{"kde/overview", 3, kCommand, false}});

    handler->startRecording();
    EXPECT_EQ(handler->mode(), Mode::Recording);
    EXPECT_EQ(registeredIds(), (std::vector<uint32_t>{1, 2, 3, 5, 7, 8, 9, 10}));
    for (const ui::HotKeyCenter::Registration& registration : world.hotKeyCenter().registrations()) {
        EXPECT_EQ(registration.keyCode, registration.id - 1);
        EXPECT_EQ(registration.modifiers, ui::DesktopModifiers::kServiceCommand);
        EXPECT_EQ(registration.description, OVHotKeysDefaults::actionName(registration.id - 1));
    }
    EXPECT_EQ(handler->slots()[3], ui::HotKeyCenter::kNoRef);
    EXPECT_EQ(handler->slots()[5], ui::HotKeyCenter::kNoRef);

    world.hotKeyCenter().press(4, kCommand);
    world.hotKeyCenter().press(10, kCommand);
    world.hotKeyCenter().press(3, kCommand);
    EXPECT_EQ(delegate.actions, std::vector<int64_t>{4});

    handler->startRecording();
    EXPECT_EQ(world.hotKeyCenter().registrations().size(), 8u);
    handler->stopRecording();
    EXPECT_TRUE(world.hotKeyCenter().registrations().empty());
    EXPECT_EQ(world.hotKeyCenter().removeCount(), 16);
    for (ui::HotKeyCenter::Ref slot : handler->slots()) {
        EXPECT_EQ(slot, ui::HotKeyCenter::kNoRef);
    }
    EXPECT_EQ(handler->mode(), Mode::Off);
}

// A registered hot key whose combination the desktop has since taken for itself does nothing; ids outside the
// list name nothing.
TEST_F(OVHotkeyHandlerTest, AHotKeyThatBecameADesktopShortcutIsNoAction) {
    handler->registerHotKeys(1);
    ASSERT_EQ(registeredIds().size(), 8u);
    world.hotKeyCenter().press(keyOf(7), modifierOf(7));
    world.setDesktopShortcuts({{"gnome/mute", keyOf(7), modifierOf(7), false}});
    world.hotKeyCenter().press(keyOf(7), modifierOf(7));
    EXPECT_EQ(delegate.actions, (std::vector<int64_t>{7, -1}));
    EXPECT_EQ(handler->actionForEvent(1), 0);
    EXPECT_EQ(handler->actionForEvent(0), -1);
    EXPECT_EQ(handler->actionForEvent(9), -1);
}

TEST_F(OVHotkeyHandlerTest, ModifiersBecomeTheServiceBits) {
    const std::pair<int64_t, uint32_t> cases[] = {
        {0x20000, 0x200},   {0x80000, 0x800}, {0x40000, 0x1000}, {0x100000, 0x100},
        {0x1E0000, 0x1B00}, {0x10000, 0},     {0xC0000, 0x1800}, {0, 0},
    };
    for (const auto& [modifier, bits] : cases) {
        EXPECT_EQ(OVHotkeyHandler::stringRepresentationForModifier(modifier), bits) << std::hex << modifier;
    }
}

// The any-key switch picks the tap only with trust already cached; a third state does nothing; going from the tap
// to registration and back reuses the one tap.
TEST_F(OVHotkeyHandlerTest, TheMechanismFollowsTheSwitchAndTheCachedTrust) {
    OVHotKeysDefaults* hotkeys = OVHotKeysDefaults::sharedHotkeyDefaults();
    world.setTrusted(true);
    hotkeys->setUseAcessibilityForHotKey(1);
    handler->registerHotKeys(1);
    EXPECT_EQ(handler->mode(), Mode::Recording) << "trust is not asked here";
    EXPECT_EQ(handler->eventTap(), nullptr);

    ASSERT_TRUE(handler->isAuthenticated());
    handler->registerHotKeys(1);
    EXPECT_EQ(handler->mode(), Mode::Tapping);
    const ui::KeyEventTap* tap = handler->eventTap();
    ASSERT_NE(tap, nullptr);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(world.hotKeyCenter().registrations().empty());

    handler->registerHotKeys(2);
    EXPECT_EQ(handler->mode(), Mode::Tapping);
    handler->registerHotKeys(0);
    EXPECT_EQ(handler->mode(), Mode::Off);
    EXPECT_FALSE(tap->isEnabled());

    hotkeys->setUseAcessibilityForHotKey(0);
    handler->registerHotKeys(1);
    EXPECT_EQ(handler->mode(), Mode::Recording);
    EXPECT_EQ(world.hotKeyCenter().registrations().size(), 8u);
    hotkeys->setUseAcessibilityForHotKey(1);
    handler->disableHotKeys();
    handler->registerHotKeys(1);
    EXPECT_EQ(handler->mode(), Mode::Tapping);
    EXPECT_EQ(handler->eventTap(), tap);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(world.hotKeyCenter().registrations().empty());
}

// Without trust no tap can be made and no thread starts; the registration keeps the hotkeys working.
TEST_F(OVHotkeyHandlerTest, WithoutATapTheRegistrationServes) {
    handler->startTappingEvents();
    EXPECT_EQ(handler->eventTap(), nullptr);
    EXPECT_EQ(handler->mode(), Mode::Recording);
    EXPECT_EQ(world.hotKeyCenter().registrations().size(), 8u);
    handler->registerHotKeys(0);
    EXPECT_TRUE(world.hotKeyCenter().registrations().empty());
}

// The trust is cached once granted; until then each check finds the handler waiting for the grant.
TEST_F(OVHotkeyHandlerTest, TrustIsCachedOnceGranted) {
    bool ended = false;
    handler->initializeHotKeyState([&] { ended = true; });
    EXPECT_TRUE(ended);
    EXPECT_FALSE(handler->isAuthenticated());
    EXPECT_TRUE(handler->isWaitingForPermissionGrant());
    EXPECT_FALSE(handler->authenticateWithAlertPanelOnFirstLaunch());
    EXPECT_EQ(world.promptCount(), 1);
    world.setTrusted(true);
    EXPECT_TRUE(handler->isAuthenticated());
    EXPECT_FALSE(handler->isWaitingForPermissionGrant());
    world.setTrusted(false);
    EXPECT_TRUE(handler->isAuthenticated()) << "a withdrawn permission is not noticed";
}

// The tap's decisions, as its thread makes them, against the published snapshot: what passes, what is swallowed,
// and what reaches the delegate or the editor on the main thread.
TEST_F(OVHotkeyHandlerTest, TapDecisionsByTable) {
    FakeEditor editor;
    handler->setEditor(&editor);
    handler->publishSnapshot();
    const uint16_t onOff = keyOf(7);
    const uint32_t onOffMods = modifierOf(7);
    struct Case {
        const char* name;
        bool modal;
        bool recording;
        TapEvent event;
        Answer answer;
        std::vector<int64_t> actions;
        std::vector<uint16_t> editorKeys;
    };
    const Case cases[] = {
        {"hotkey", false, false, press(onOff, onOffMods), Answer::Swallow, {7}, {}},
        {"auto-repeat", false, false, press(onOff, onOffMods, TapEvent::kKeyDown, true), Answer::Swallow, {0x87}, {}},
        {"other modifiers", false, false, press(onOff, kCommand), Answer::Pass, {}, {}},
        {"other key", false, false, press(ui::KeyCodes::kQ, onOffMods), Answer::Pass, {}, {}},
        {"modal window", true, false, press(onOff, onOffMods), Answer::Pass, {}, {}},
        {"recording a hotkey", false, true, press(onOff, onOffMods), Answer::Swallow, {}, {onOff}},
        {"recording another key",
         false,
         true,
         press(ui::KeyCodes::kQ, kCommand),
         Answer::Swallow,
         {},
         {ui::KeyCodes::kQ}},
        {"recording, flags changed",
         false,
         true,
         press(ui::KeyCodes::kShift, 0x20000, TapEvent::kFlagsChanged),
         Answer::Swallow,
         {},
         {}},
        {"recording under a modal window", true, true, press(onOff, onOffMods), Answer::Pass, {}, {}},
        {"timeout", false, false, press(0, 0, TapEvent::kDisabledByTimeout), Answer::Pass, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.setModalWindowShown(c.modal);
        editor.recording = c.recording;
        handler->refreshInterfaceState();
        delegate.actions.clear();
        editor.keys.clear();
        EXPECT_EQ(handler->handleTapEvent(c.event), c.answer);
        drainMain();
        EXPECT_EQ(delegate.actions, c.actions);
        EXPECT_EQ(editor.keys, c.editorKeys);
    }
}

// The whole way through a tap on its own thread: the list's combinations are tapped, a list stored with its keys
// as text is matched like one stored with numbers, and a timeout enables a wanted tap again.
TEST_F(OVHotkeyHandlerTest, TheTapFollowsTheStoredList) {
    useAnyKeyMode();
    handler->registerHotKeys(1);
    ASSERT_EQ(handler->mode(), Mode::Tapping);
    ASSERT_TRUE(fnd::test::eventually([&] { return world.tap().tappedCombinations().size() == 8; }));

    EXPECT_EQ(world.tap().press(press(keyOf(7), modifierOf(7))), Answer::Swallow);
    EXPECT_TRUE(fnd::test::eventually([&] { return delegate.actions == std::vector<int64_t>{7}; }));

    OVHotKeysDefaults* hotkeys = OVHotKeysDefaults::sharedHotkeyDefaults();
    fnd::Value list = hotkeys->hotKeysList();
    fnd::Array entries = *list[OVHotKeysDefaults::kHotKeyListKey].asArray();
    entries[7] = HotKeysTestWorld::entry("40", "1048576", "⌘K", 7);
    list.set(OVHotKeysDefaults::kHotKeyListKey, entries);
    hotkeys->setHotKeysList(list);
    const ui::KeyEventTap::Combination renamed{ui::KeyCodes::kK, kCommand};
    ASSERT_TRUE(fnd::test::eventually([&] {
        const auto tapped = world.tap().tappedCombinations();
        return std::find(tapped.begin(), tapped.end(), renamed) != tapped.end();
    }));
    EXPECT_EQ(world.tap().press(press(keyOf(7), modifierOf(7))), Answer::Pass);
    EXPECT_EQ(world.tap().press(press(ui::KeyCodes::kK, kCommand)), Answer::Swallow);
    EXPECT_TRUE(fnd::test::eventually([&] { return delegate.actions == std::vector<int64_t>{7, 7}; }));

    // The desktop let go of the tap after a slow answer.
    world.tap().setEnabled(false);
    EXPECT_EQ(world.tap().press(press(0, 0, TapEvent::kDisabledByTimeout)), Answer::Pass);
    EXPECT_TRUE(fnd::test::eventually([&] { return world.tap().isEnabled(); }));
    // A tap the handler stopped stays stopped.
    handler->stopTappingEvents();
    EXPECT_TRUE(fnd::test::eventually([&] { return !world.tap().isEnabled(); }));
    world.tap().press(press(0, 0, TapEvent::kDisabledByTimeout));
    drainMain();
    EXPECT_FALSE(world.tap().isEnabled());
}

// The tap's thread never asks the interface: the handler writes the recording flag into the snapshot when a
// window's first responder changes, and a new snapshot keeps it.
TEST_F(OVHotkeyHandlerTest, TheRecordingFlagFollowsTheFirstResponder) {
    FakeEditor editor;
    handler->setEditor(&editor);
    EXPECT_FALSE(handler->snapshot()->isRecording());
    editor.recording = true;
    fnd::NotificationCenter::defaultCenter().post(ui::Window::kFirstResponderDidChangeNotification);
    EXPECT_TRUE(handler->snapshot()->isRecording());
    handler->publishSnapshot();
    EXPECT_TRUE(handler->snapshot()->isRecording());
    // A key the tap caught as the recording ended is dropped.
    editor.recording = false;
    handler->acceptHotKeyForEvent(press(ui::KeyCodes::kK, kCommand).toEvent());
    EXPECT_TRUE(editor.keys.empty());
    handler->setEditor(nullptr);
    EXPECT_FALSE(handler->snapshot()->isRecording());
}

class OVHotkeyHandlerModalTest : public ui::test::UiTest {};

// A modal session is seen by the tap while it runs and no longer once its window went.
TEST_F(OVHotkeyHandlerModalTest, TheModalFlagFollowsTheModalSession) {
    HotKeysTestWorld world;
    OVHotkeyHandler* handler = OVHotkeyHandler::sharedHotKeyHandler();
    handler->setModalWindowQuery(nullptr);
    handler->publishSnapshot();
    EXPECT_FALSE(handler->snapshot()->isModalWindowShown());

    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 200, 100}, ui::Window::kTitled);
    bool seenDuringSession = false;
    fnd::RunLoop::main().perform(
        [&] {
            seenDuringSession = handler->snapshot()->isModalWindowShown();
            app().stopModal();
        },
        {fnd::kModalPanelRunLoopMode});
    app().runModalForWindow(*window);
    window->orderOut();
    EXPECT_TRUE(seenDuringSession);
    EXPECT_FALSE(handler->snapshot()->isModalWindowShown());
}

// On a real X server: the shipped "Orvo On/Off" combination (Control-Option-Space, which the desktop types as
// Super-Alt-Space) reaches the delegate once per press through the registration and, in the any-key mode, through
// the key tap.
class OVHotkeyHandlerOnScreenTest : public OVHotkeyHandlerTest {
protected:
    void SetUp() override {
        ORVO_SKIP_WITHOUT_XVFB(ui::test::XvfbDisplay::WindowManager::None);
        std::string why;
        display = ui::test::XvfbDisplay::start(ui::test::XvfbDisplay::WindowManager::None, &why);
        ASSERT_TRUE(display) << why;
        std::unique_ptr<ui::HotKeyCenterX11> center = ui::HotKeyCenterX11::open(display->name());
        ASSERT_TRUE(center);
        ui::HotKeyCenter::setShared(std::move(center));
        handler->setTapBackEnd(nullptr);
    }
    void TearDown() override {
        // The tap and the grabs go before their display does.
        handler->resetForTesting();
        ui::HotKeyCenter::setShared(nullptr);
    }
    bool waitForActions(const std::vector<int64_t>& expected) {
        return ui::test::XvfbDisplay::waitFor([&] { return delegate.actions == expected; },
                                              [] { fnd::RunLoop::main().runOnce(); });
    }

    // The tap takes its keys on its own thread a moment after it is enabled: a press before that reaches nobody,
    // so the first one is repeated until it arrives.
    bool pressUntilAction(const std::string& keys, size_t count) {
        auto nextPress = std::chrono::steady_clock::time_point{};
        return ui::test::XvfbDisplay::waitFor([&] { return delegate.actions.size() >= count; },
                                              [&] {
                                                  if (std::chrono::steady_clock::now() >= nextPress) {
                                                      display->run({"xdotool", "key", keys});
                                                      nextPress = std::chrono::steady_clock::now() +
                                                                  std::chrono::milliseconds(500);
                                                  }
                                                  fnd::RunLoop::main().runOnce();
                                              });
    }

    std::unique_ptr<ui::test::XvfbDisplay> display;
};

TEST_F(OVHotkeyHandlerOnScreenTest, TheShippedOnOffCombinationFiresInBothModes) {
    ASSERT_EQ(shipped(7)[OVHotKeysDefaults::kShortCutStringKey].stringValue(), "⌃⌥Space");
    handler->registerHotKeys(1);
    ASSERT_EQ(handler->mode(), Mode::Recording);
    ASSERT_NE(handler->slots()[7], ui::HotKeyCenter::kNoRef);
    display->run({"xdotool", "key", "super+alt+space"});
    EXPECT_TRUE(waitForActions({7}));

    useAnyKeyMode();
    handler->disableHotKeys();
    handler->registerHotKeys(1);
    ASSERT_EQ(handler->mode(), Mode::Tapping);
    ASSERT_NE(handler->eventTap(), nullptr);
    ASSERT_TRUE(pressUntilAction("super+alt+space", 2));
    display->run({"xdotool", "key", "super+alt+Up"});
    EXPECT_TRUE(waitForActions({7, 7, 1}));
}

} // namespace
