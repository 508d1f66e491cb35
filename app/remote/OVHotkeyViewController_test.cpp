#include "app/remote/OVHotkeyViewController.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"
#include "app/remote/OVHotKeyEditTextField.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyHandler.h"
#include "app/remote/testsupport/HotKeysTestWorld.h"
#include "app/remote/testsupport/HotkeyPanelWindow.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Event.h"
#include "platform/ui/HotKeyCenterSimulated.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyEventTap.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using remotetest::HotkeyPanelWindow;
using remotetest::HotKeysTestWorld;
using Controller = OVHotkeyViewController;

constexpr uint64_t kControlOption = ui::Event::kControlFlag | ui::Event::kOptionFlag;
// Virtual key codes.
constexpr uint16_t kKeyE = 14;
constexpr uint16_t kKeyK = 40;
constexpr uint16_t kKeyQ = 12;
constexpr uint16_t kUpArrow = 126;

std::string localized(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

OVHotKeysDefaults& hotkeys() {
    return *OVHotKeysDefaults::sharedHotkeyDefaults();
}

OVHotkeyHandler& handler() {
    return *OVHotkeyHandler::sharedHotKeyHandler();
}

// The user's list as stored, entry by entry.
fnd::Value storedEntry(size_t position) {
    const fnd::Value list = hotkeys().hotKeysList();
    return (*list[OVHotKeysDefaults::kHotKeyListKey].asArray())[position];
}

std::vector<std::string> storedShortCuts() {
    std::vector<std::string> shown;
    const fnd::Value list = hotkeys().hotKeysList();
    for (const fnd::Value& entry : *list[OVHotKeysDefaults::kHotKeyListKey].asArray()) {
        shown.push_back(entry[OVHotKeysDefaults::kShortCutStringKey].stringValue());
    }
    return shown;
}

// The hotkey panel in a window that supplies the recording field editor as the main window does, over a fresh
// hotkeys world (simulated hot-key service, key tap and trust) and a manual clock.
class HotkeyPanelTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        world_ = std::make_unique<HotKeysTestWorld>();
        Controller::registerNib();
    }
    void TearDown() override {
        close();
        world_.reset();
        AlertSession::TearDown();
    }

    std::shared_ptr<Controller> open() {
        panel_ = ui::ClassRegistry::make<Controller>(Controller::kPanelName);
        EXPECT_NE(panel_, nullptr);
        if (!panel_) {
            return nullptr;
        }
        window_ = std::make_unique<HotkeyPanelWindow>();
        window_->show(panel_);
        return panel_;
    }
    void close() {
        if (window_) {
            window_->orderOut();
            window_->setContentViewController(nullptr);
        }
        window_.reset();
        panel_.reset();
    }

    // Clicks a row's field, then presses a key as the user would; editing ends with the press.
    void record(size_t position, uint16_t keyCode, uint64_t flags, const std::string& characters) {
        OVHotKeyEditTextField* field = panel_->shortcutField(position);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(window_->makeFirstResponder(field));
        ASSERT_TRUE(panel_->isEditingInProgress());
        window_->sendEvent(ui::Event::keyEvent(ui::Event::Type::KeyDown, keyCode, characters, characters,
                                               window_->windowNumber(), flags));
        EXPECT_FALSE(panel_->isEditingInProgress());
    }

    // Answers the next "HotKey already in use" alert with OK, if one comes, noting what it showed.
    void answerAlert() {
        alerted_.reset();
        fnd::RunLoop::main().perform(
            [this] {
                if (OVCustomAlertWindowController* alert = runningAlert()) {
                    alerted_ = describe(*alert);
                    alert->buttonsArray[0]->performClick(nullptr);
                }
            },
            {fnd::kModalPanelRunLoopMode});
    }
    // Consumes an answer that found no alert.
    static void dropUnusedAnswer() { fnd::RunLoop::main().runOnce(fnd::kModalPanelRunLoopMode); }

    void advance(double seconds) {
        clock_->advance(seconds);
        for (int pass = 0; pass < 4; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }

    std::vector<ui::HotKeyCenter::Registration> registrations() { return world_->hotKeyCenter().registrations(); }

    std::unique_ptr<HotKeysTestWorld> world_;
    std::shared_ptr<Controller> panel_;
    std::unique_ptr<HotkeyPanelWindow> window_;
    std::optional<alerts::test::SeenAlert> alerted_;
};

void expectStandardStyle(const ui::AttributedString& text, ui::TextAlignment alignment, const std::string& where) {
    ASSERT_FALSE(text.string().empty()) << where;
    const ui::TextAttributes attributes = text.attributesAtIndex(0);
    EXPECT_EQ(attributes.font, OVFont::defaultExtraLightFontWithSize(15)) << where;
    EXPECT_EQ(attributes.foregroundColor, ui::Color::rgb(194.0 / 255, 201.0 / 255, 211.0 / 255, 1)) << where;
    ASSERT_TRUE(attributes.paragraphStyle) << where;
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode(), ui::LineBreakMode::ByTruncatingTail) << where;
    EXPECT_EQ(attributes.paragraphStyle->alignment(), alignment) << where;
}

// The settings table makes the panel by the name "OVHotkeyView"; each row's outlets, tags, label and combination sit
// where the list position says, in the tab's styles.
TEST_F(HotkeyPanelTest, RowsShowTheListInTheTabsStyles) {
    const fnd::Value shipped = HotKeysTestWorld::shippedDefaults();
    ASSERT_NE(open(), nullptr);
    const struct {
        std::shared_ptr<OVHotKeyEditTextField> Controller::*field;
        std::shared_ptr<ui::TextField> Controller::*label;
        const char* text;
    } rows[] = {
        {&Controller::openOrvoWindow, &Controller::showOrvoWindow, "Show Orvo Window"},
        {&Controller::boostVolumeLevelUp, &Controller::boostLevelUp, "Boost Level Up"},
        {&Controller::boostLevelDown, &Controller::boostLvlDown, "Boost Level Down"},
        {&Controller::volumeState, &Controller::orvoVolume, "Orvo Volume On/Off"},
        {&Controller::equalizerState, &Controller::eqOnOff, "Equalizer On/Off"},
        {&Controller::eqPreset, &Controller::eqChange, "Switch EQ Preset"},
        {&Controller::_3dStateTextField, &Controller::_3dStateChange, "3D Surround On/Off"},
        {&Controller::orvoAppStateTextField, &Controller::orvoAppState, "Orvo On/Off"},
    };
    for (size_t position = 0; position < std::size(rows); ++position) {
        const std::string where = "row " + std::to_string(position);
        OVHotKeyEditTextField& field = *(panel_.get()->*rows[position].field);
        ui::TextField& label = *(panel_.get()->*rows[position].label);
        EXPECT_EQ(panel_->shortcutField(position), &field) << where;
        EXPECT_EQ(field.tag(), 1000 + static_cast<int>(position)) << where;
        EXPECT_EQ(panel_->resetButtons[position]->tag(), 1000 + static_cast<int>(position)) << where;
        const std::string shown =
            shipped[OVHotKeysDefaults::kHotKeyListKey][position][OVHotKeysDefaults::kShortCutStringKey].stringValue();
        EXPECT_EQ(field.stringValue(), shown) << where;
        EXPECT_EQ(field.hotKeyString(), shown) << where;
        expectStandardStyle(field.attributedStringValue(), ui::TextAlignment::Center, where);
        EXPECT_EQ(label.stringValue(), localized(rows[position].text)) << where;
        expectStandardStyle(label.attributedStringValue(), ui::TextAlignment::Natural, where);
        EXPECT_EQ(panel_->separator(position)->lineColor(), ui::Color::rgb(76.0 / 255, 84.0 / 255, 94.0 / 255, 1))
            << where;
    }
    EXPECT_EQ(panel_->anyKeyasHotKeyTextfield->stringValue(), localized("Let Orvo 3D use any key as a hotkey"));
    EXPECT_FALSE(panel_->anyKeyAsHotkey->isHidden());
    EXPECT_TRUE(panel_->hotkeyOverrideMessage->isHidden());
    const ui::AttributedString header = panel_->hotkeyHeader->attributedTitle();
    EXPECT_EQ(header.string(), localized("Hotkey") + " " + localized("ON"));
    EXPECT_EQ(header.attributesAtIndex(0).font, OVFont::defaultLightFontWithSize(17));
    EXPECT_EQ(panel_->hotkeyButton->image()->name(), "hotkey_on");
    EXPECT_EQ(panel_->backgroundView->backgroundColor(), ui::Color::rgb(35.0 / 255, 37.0 / 255, 41.0 / 255, 1));
    // On screen the panel's own view holds the focus, so no field records, and the panel is the handler's editor.
    EXPECT_EQ(window_->firstResponder(), panel_->view().get());
    EXPECT_FALSE(panel_->isEditingInProgress());
    EXPECT_EQ(handler().editor(), panel_.get());
    window_->orderOut();
    EXPECT_EQ(handler().editor(), nullptr);
}

// Without a window there is no recording field editor: nothing records and a key from the tap goes nowhere.
TEST_F(HotkeyPanelTest, OffScreenNothingRecords) {
    auto panel = ui::ClassRegistry::make<Controller>(Controller::kPanelName);
    ASSERT_NE(panel, nullptr);
    panel->loadViewIfNeeded();
    EXPECT_EQ(panel->recordingFieldEditor(), nullptr);
    EXPECT_FALSE(panel->isEditingInProgress());
    panel->handleKeyEvent(ui::Event::keyEvent(ui::Event::Type::KeyDown, kKeyK, "k", "k", 0, kControlOption));
    EXPECT_EQ(storedEntry(5)[OVHotKeysDefaults::kShortCutStringKey].stringValue(), "⌃⌥P");
}

// A recorded combination is stored with its key and modifier as decimal text and the row's own tag, and the hot
// keys are registered again with it.
TEST_F(HotkeyPanelTest, RecordingStoresKeyAndModifierAsTextWithTheRowsTag) {
    handler().startRecording();
    ASSERT_NE(open(), nullptr);
    // ⌃⌥E is the equalizer row's at first: give that row another combination before row 5 takes it.
    record(4, kKeyQ, kControlOption, "q");
    record(5, kKeyE, kControlOption, "e");
    const fnd::Value entry = storedEntry(5);
    EXPECT_EQ(entry[OVHotKeysDefaults::kShortCutStringKey], fnd::Value("⌃⌥E"));
    EXPECT_EQ(entry[OVHotKeysDefaults::kKeyKey], fnd::Value("14"));
    EXPECT_EQ(entry[OVHotKeysDefaults::kModifierKey], fnd::Value("786432"));
    EXPECT_EQ(entry[OVHotKeysDefaults::kTagKey].intValue(-1), 5);
    EXPECT_EQ(storedEntry(4)[OVHotKeysDefaults::kShortCutStringKey].stringValue(), "⌃⌥Q");
    EXPECT_EQ(panel_->shortcutField(5)->stringValue(), "⌃⌥E");
    EXPECT_EQ(panel_->shortcutField(5)->hotKeyString(), "⌃⌥E");
    bool registered = false;
    for (const auto& registration : registrations()) {
        registered = registered || (registration.keyCode == kKeyE && registration.id == 6);
    }
    EXPECT_TRUE(registered);
}

// A combination another row shows is refused with the alert; the row keeps what it had. The row's own combination
// and a rejected press are no clash.
TEST_F(HotkeyPanelTest, AClashAlertsAndTheRowKeepsItsCombination) {
    ASSERT_NE(open(), nullptr);
    const std::vector<std::string> before = storedShortCuts();

    answerAlert();
    record(4, kUpArrow, kControlOption, "\xEF\x9C\x80"); // U+F700, the up arrow: row 1's ⌃⌥↑
    ASSERT_TRUE(alerted_);
    EXPECT_EQ(alerted_->title, "HotKey already in use");
    EXPECT_EQ(alerted_->message,
              "The entered key combination is already in use. Please use a different key combination.");
    EXPECT_EQ(alerted_->buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(panel_->shortcutField(4)->stringValue(), "⌃⌥E");
    EXPECT_EQ(storedShortCuts(), before);

    struct Case {
        const char* name;
        uint16_t keyCode;
        uint64_t flags;
        const char* characters;
    } const quiet[] = {
        {"its own combination", kKeyE, kControlOption, "e"},
        {"a key without modifier", kKeyK, 0, "k"},
    };
    for (const Case& c : quiet) {
        answerAlert();
        record(4, c.keyCode, c.flags, c.characters);
        dropUnusedAnswer();
        EXPECT_FALSE(alerted_) << c.name;
        EXPECT_EQ(panel_->shortcutField(4)->stringValue(), "⌃⌥E") << c.name;
        EXPECT_EQ(storedShortCuts(), before) << c.name;
    }
}

// In the any-key mode the tap hands the panel what is pressed while a field records, and it is stored like a
// press in the window.
TEST_F(HotkeyPanelTest, InAnyKeyModeTheTapsKeyIsRecorded) {
    world_->setTrusted(true);
    ASSERT_NE(open(), nullptr);
    panel_->anyKeyAsHotkey->performClick(nullptr);
    ASSERT_EQ(handler().mode(), OVHotkeyHandler::Mode::Tapping);
    ASSERT_TRUE(window_->makeFirstResponder(panel_->shortcutField(5)));
    ui::KeyEventTap::TapEvent press;
    press.keyCode = kKeyK;
    press.flags = kControlOption;
    press.characters = "k";
    EXPECT_EQ(handler().handleTapEvent(press), ui::KeyEventTap::Answer::Swallow);
    for (int pass = 0; pass < 4; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    const fnd::Value entry = storedEntry(5);
    EXPECT_EQ(entry[OVHotKeysDefaults::kShortCutStringKey], fnd::Value("⌃⌥K"));
    EXPECT_EQ(entry[OVHotKeysDefaults::kKeyKey], fnd::Value("40"));
    EXPECT_FALSE(panel_->isEditingInProgress());
}

// Restoring a row's default: the default comes back whole; a default another row shows is refused with the alert;
// "---" is no combination, so it is restored even while another row shows it.
TEST_F(HotkeyPanelTest, RestoringADefault) {
    const fnd::Value shipped = HotKeysTestWorld::shippedDefaults();
    const auto defaultEntry = [&](size_t position) { return shipped[OVHotKeysDefaults::kHotKeyListKey][position]; };
    // The desktop's screenshot shortcut has taken row 2's default since the user's list was stored.
    world_->setDesktopShortcuts({{"gnome/area-screenshot", 125, 0x40000 | 0x80000, true}});
    fnd::Array entries = *shipped[OVHotKeysDefaults::kHotKeyListKey].asArray();
    entries[0] = HotKeysTestWorld::entry(fnd::Value("40"), fnd::Value("786432"), "⌃⌥K", 0);
    entries[3] = HotKeysTestWorld::entry(fnd::Value("31"), fnd::Value("786432"), "⌃⌥O", 3);
    entries[7] = HotKeysTestWorld::entry(-1, 0, "---", 7);
    hotkeys().setHotKeysList(HotKeysTestWorld::list(entries, shipped[OVHotKeysDefaults::kHotKeyVersionKey]));
    ASSERT_NE(open(), nullptr);

    // Row 0's ⌃⌥O is shown by row 3.
    answerAlert();
    panel_->resetButtons[0]->performClick(nullptr);
    dropUnusedAnswer();
    ASSERT_TRUE(alerted_);
    EXPECT_EQ(alerted_->title, "HotKey already in use");
    EXPECT_EQ(storedEntry(0)[OVHotKeysDefaults::kShortCutStringKey].stringValue(), "⌃⌥K");
    EXPECT_EQ(panel_->shortcutField(0)->stringValue(), "⌃⌥K");

    // Row 3 goes back to ⌃⌥B, numbers and all; then row 0 may have ⌃⌥O.
    answerAlert();
    panel_->resetButtons[3]->performClick(nullptr);
    panel_->resetButtons[0]->performClick(nullptr);
    dropUnusedAnswer();
    EXPECT_FALSE(alerted_);
    EXPECT_EQ(storedEntry(3), defaultEntry(3));
    EXPECT_EQ(storedEntry(0), defaultEntry(0));
    EXPECT_EQ(panel_->shortcutField(0)->stringValue(), "⌃⌥O");

    // Row 2's default is now "---", which row 7 shows too.
    answerAlert();
    panel_->resetButtons[2]->performClick(nullptr);
    dropUnusedAnswer();
    EXPECT_FALSE(alerted_);
    EXPECT_EQ(storedEntry(2), HotKeysTestWorld::entry(-1, 0, "---", 2));
    EXPECT_EQ(panel_->shortcutField(2)->stringValue(), "---");
}

// A restore button ends a recording in progress before it acts.
TEST_F(HotkeyPanelTest, RestoringEndsARecording) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(window_->makeFirstResponder(panel_->shortcutField(1)));
    ASSERT_TRUE(panel_->isEditingInProgress());
    panel_->resetButtons[6]->performClick(nullptr);
    EXPECT_FALSE(panel_->isEditingInProgress());
    EXPECT_EQ(window_->firstResponder(), panel_->view().get());
    EXPECT_EQ(panel_->shortcutField(1)->stringValue(), "⌃⌥↑");
}

// The hotkeys switch: off unregisters everything, shows "OFF" and is still off at the next start; on registers
// again.
TEST_F(HotkeyPanelTest, TheHotkeysSwitchIsKeptOverARestart) {
    handler().startRecording();
    ASSERT_EQ(registrations().size(), OVHotKeysDefaults::kHotKeyCount);
    ASSERT_NE(open(), nullptr);

    panel_->hotkeyButton->performClick(nullptr);
    EXPECT_EQ(panel_->hotkeyHeader->attributedTitle().string(), localized("Hotkey") + " " + localized("OFF"));
    EXPECT_EQ(panel_->hotkeyButton->image()->name(), "hotkey_off");
    EXPECT_TRUE(registrations().empty());
    EXPECT_EQ(hotkeys().hotkeyState(), 0);
    ASSERT_TRUE(world_->defaults().synchronize());
    const auto saved = fnd::PropertyList::readFile(fnd::Paths::config() + "/orvo-hotkeys-test.plist");
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[OVHotKeysDefaults::kHotkeysStateKey].intValue(-1), 0);

    close();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(panel_->hotkeyButton->image()->name(), "hotkey_off");
    panel_->hotkeyButton->performClick(nullptr);
    EXPECT_EQ(panel_->hotkeyHeader->attributedTitle().string(), localized("Hotkey") + " " + localized("ON"));
    EXPECT_EQ(registrations().size(), OVHotKeysDefaults::kHotKeyCount);
    EXPECT_EQ(hotkeys().hotkeyState(), 1);
}

// The any-key option with the trust granted: the tap takes over, and unticking goes back to registration.
TEST_F(HotkeyPanelTest, TheAnyKeyOptionFollowsTheTrust) {
    handler().startRecording();
    world_->setTrusted(true);
    ASSERT_NE(open(), nullptr);
    panel_->anyKeyAsHotkey->performClick(nullptr);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 1);
    EXPECT_EQ(hotkeys().useAcessibilityForHotKey(), 1);
    EXPECT_EQ(handler().mode(), OVHotkeyHandler::Mode::Tapping);
    EXPECT_FALSE(panel_->isWatchingPermission());

    panel_->anyKeyAsHotkey->performClick(nullptr);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 0);
    EXPECT_EQ(hotkeys().useAcessibilityForHotKey(), 0);
    EXPECT_EQ(handler().mode(), OVHotkeyHandler::Mode::Recording);
}

// The option was stored on, but the trust was withdrawn before this start: the panel shows it off and stores that.
TEST_F(HotkeyPanelTest, TheAnyKeyOptionFallsBackWithoutTrust) {
    hotkeys().setUseAcessibilityForHotKey(1);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 0);
    EXPECT_EQ(hotkeys().useAcessibilityForHotKey(), 0);
}

// Ticking the option without trust asks the desktop, leaves the box off and watches: once the permission comes, the
// box turns on by itself and the tap takes over; the watch then ends.
TEST_F(HotkeyPanelTest, ThePermissionWatchTurnsTheOptionOnOnceGranted) {
    handler().startRecording();
    ASSERT_NE(open(), nullptr);
    panel_->anyKeyAsHotkey->performClick(nullptr);
    EXPECT_EQ(world_->promptCount(), 1);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 0);
    EXPECT_EQ(hotkeys().useAcessibilityForHotKey(), 0);
    EXPECT_EQ(handler().mode(), OVHotkeyHandler::Mode::Recording);
    EXPECT_TRUE(panel_->isWatchingPermission());

    advance(Controller::kPermissionPollInterval);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 0);
    EXPECT_TRUE(panel_->isWatchingPermission());

    world_->setTrusted(true);
    advance(Controller::kPermissionPollInterval);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 1);
    EXPECT_EQ(hotkeys().useAcessibilityForHotKey(), 1);
    EXPECT_EQ(handler().mode(), OVHotkeyHandler::Mode::Tapping);
    EXPECT_FALSE(panel_->isWatchingPermission());
}

// The watch lasts only while the panel is shown: hidden, it stops, and a later grant changes nothing by itself.
TEST_F(HotkeyPanelTest, ThePermissionWatchStopsWhenThePanelIsHidden) {
    ASSERT_NE(open(), nullptr);
    panel_->anyKeyAsHotkey->performClick(nullptr);
    ASSERT_TRUE(panel_->isWatchingPermission());
    std::weak_ptr<Controller> weakPanel = panel_;

    window_->orderOut();
    EXPECT_FALSE(panel_->isWatchingPermission());
    world_->setTrusted(true);
    advance(3 * Controller::kPermissionPollInterval);
    EXPECT_EQ(panel_->anyKeyAsHotkey->state(), 0);
    EXPECT_EQ(hotkeys().useAcessibilityForHotKey(), 0);

    // Nothing else keeps the panel alive.
    close();
    EXPECT_TRUE(weakPanel.expired());
}

} // namespace
