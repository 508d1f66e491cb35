/*
 * Tests the hotkey recorder from two sides: tables call the naming functions directly, and a
 * fixture clicks fields and presses keys on the headless window server, so that events pass
 * through the window, the editor and the menus. A fixture test begins with startRecording, which
 * clicks a field and returns the editor that took focus; reserveOnlyCommandN can then swap the
 * shipped reserved list for a small one, so the test knows which keys are refused. The menu
 * actions raise counters, which show whether a key reached the menu or was kept by the editor.
 */
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVMainWindowController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ui::Event;
using ui::KeyCodes;

constexpr uint64_t kShift = Event::kShiftFlag, kControl = Event::kControlFlag, kOption = Event::kOptionFlag,
                   kCommand = Event::kCommandFlag;

// The platform's characters for the keys that type none of their own.
std::string privateUse(char32_t c) {
    // Always writes three bytes, so it suits values from 0x800 to 0xFFFF only: 0xF704 becomes EF
    // 9C 84.
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

TEST(OVShortCutKeyFieldEditorStrings, EachKeyPressShowsItsSymbolsAndNameOrIsRefused) {
    struct Case {
        const char* what;
        uint16_t keyCode;
        std::string characters;
        uint64_t flags;
        std::optional<std::string> shown;
    };
    // The rows sit on the borders of the rule: F19 passes alone where F20 does not, and the same
    // '*' gets a different name from the 8 key than from the keypad. nullopt marks a press that
    // must be refused.
    const Case cases[] = {
        {"Shift-Tab as its back-tab character", KeyCodes::kTab, "\x19", kShift, "⇧⇥"},
        {"Shift-Tab as a tab", KeyCodes::kTab, "\t", kShift, "⇧⇥"},
        {"F12 alone", KeyCodes::kF12, privateUse(0xF70F), 0, "F12"},
        {"F1 alone", KeyCodes::kF1, privateUse(0xF704), 0, "F1"},
        {"F19 alone", KeyCodes::kF19, privateUse(0xF716), 0, "F19"},
        {"F20 alone", KeyCodes::kF20, privateUse(0xF717), 0, std::nullopt},
        {"Control-F20", KeyCodes::kF20, privateUse(0xF717), kControl, "⌃F20"},
        {"Option-5 on the keypad", KeyCodes::kKeypad5, "5", kOption | Event::kNumericPadFlag, "⌥5"},
        {"Command-Shift-1 as the shifted character", KeyCodes::k1, "!", kCommand | kShift, "⇧⌘1"},
        {"Command-Shift-1 as the digit", KeyCodes::k1, "1", kCommand | kShift, "⇧⌘1"},
        {"Shift-8 names the 8 key", KeyCodes::k8, "*", kControl | kShift, "⌃⇧8"},
        {"the keypad's star stays a star", KeyCodes::kKeypadMultiply, "*", kControl, "⌃*"},
        {"a Cyrillic key, upper-cased", KeyCodes::kSemicolon, "ж", kOption, "⌥Ж"},
        {"a Greek key, upper-cased", KeyCodes::kW, "ω", kControl, "⌃Ω"},
        {"all four modifiers in their order", KeyCodes::kK, "k", kCommand | kShift | kOption | kControl, "⌃⌥⇧⌘K"},
        {"Control-Option-Up", KeyCodes::kUpArrow, privateUse(0xF700), kControl | kOption, "⌃⌥↑"},
        {"Command-Escape", KeyCodes::kEscape, "\x1b", kCommand, "⌘Esc"},
        {"Option-Space", KeyCodes::kSpace, " ", kOption, "⌥Space"},
        {"Control-Return", KeyCodes::kReturn, "\r", kControl, "⌃↩"},
        {"Control-Delete", KeyCodes::kDelete, "\x7f", kControl, "⌃Del"},
        {"Command-Forward-Delete", KeyCodes::kForwardDelete, privateUse(0xF728), kCommand, "⌘Delete"},
        {"Command-Home", KeyCodes::kHome, privateUse(0xF729), kCommand, "⌘↖"},
        {"Command-Page-Down", KeyCodes::kPageDown, privateUse(0xF72D), kCommand, "⌘PgDn"},
        {"Command-Help", KeyCodes::kHelp, privateUse(0xF746), kCommand, "⌘Help"},
        {"Shift-underscore", KeyCodes::kMinus, "_", kControl | kShift, "⌃⇧-"},
        {"A alone", KeyCodes::kA, "a", 0, std::nullopt},
        {"Caps Lock is no modifier", KeyCodes::kA, "a", Event::kCapsLockFlag | Event::kFunctionFlag, std::nullopt},
        {"no characters", KeyCodes::kA, "", kCommand, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each row gets one more flag that is no hotkey modifier. The expected strings show no
        // trace of it, and "A alone" must still be refused with it set.
        EXPECT_EQ(OVShortCutKeyFieldEditor::displayStringForKey(test.keyCode, test.characters,
                                                                test.flags | Event::kRawEventFlag),
                  test.shown);
    }
}

TEST(OVShortCutKeyFieldEditorStrings, FunctionAndCommandKeysAreNamedByTheirCharacter) {
    // Several rows are the first or last entry of a name table, such as 0xF72A and 0xF737 or
    // 0xF739 and 0xF73D, so a table that is off by one shows up here.
    const std::pair<char32_t, const char*> names[] = {
        {0x03, "↵"},
        {0xF701, "↓"},
        {0xF702, "←"},
        {0xF703, "→"},
        {0xF726, "F35"},
        {0xF727, "Ins"},
        {0xF72A, "Begin"},
        {0xF737, "System"},
        {0xF738, "Print"},
        {0xF739, "ClearLine"},
        {0xF73D, "InsertChar"},
        {0xF73E, "⌦"},
        {0xF73F, "Prev"},
        {0xF747, "ModeSwitch"},
        {'~', "`"},
        {'9', "9"},
        {'=', "="},
    };
    for (const auto& [character, name] : names) {
        SCOPED_TRACE(name);
        // Key code 0 is passed throughout, so the names must come from the character alone.
        EXPECT_EQ(OVShortCutKeyFieldEditor::keyName(0, character), name);
    }
}

// The shipped reserved list holds the program's own menu shortcuts, so a hotkey never takes a key the program
// answers itself.
TEST(OVShortCutKeyFieldEditorStrings, TheShippedReservedListHoldsTheMenusShortcuts) {
    // No bundle is set, so the editor reads the main bundle's list.
    OVShortCutKeyFieldEditor editor;
    const fnd::Value used = editor.shortCutsUsed();
    ASSERT_TRUE(used.isArray());
    std::vector<std::string> shown;
    for (const fnd::Value& entry : *used.asArray()) {
        shown.push_back(entry[OVShortCutKeyFieldEditor::kKeyValueKey].stringValue());
    }
    // Only these entries are looked for, so the list may hold more. They are written in the
    // display form, since that is what a key press is compared with.
    for (const char* menuKey : {"⌘Q", "⌘,", "⌘W", "⌘N", "⌘O", "⌘0", "⌘L", "⌘3"}) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), menuKey), shown.end()) << menuKey;
    }
}

// The main window with a hotkey field (tag 1005), a second hotkey field and a plain field, on the headless server.
class OVShortCutKeyFieldEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = std::make_shared<OVMainWindowController>();
        window = controller->window();
        // Tag 1005 is in the range of the hotkey fields, which makes the controller hand out the
        // recording editor; tag 0 below is outside it.
        hotkeyField = addField(1005, 20);
        nextHotkeyField = addField(1006, 60);
        plainField = addField(0, 100);
        // The Tab monitor only acts in the key window, so the window has to be key before any test
        // presses Tab.
        window->makeKeyAndOrderFront();
        auto menu = std::make_shared<ui::Menu>("Main Menu");
        auto application = std::make_shared<ui::Menu>("Orvo 3D");
        // The two items answer Command-L and Command-N, and their counters tell whether the menu
        // got the key.
        application->addItemWithTitle(
            "Show Library", ui::Action::block("toggleLibrary:", [this](ui::ActionTarget*) { ++libraries; }), "l");
        application->addItemWithTitle("New", ui::Action::block("newPlayList:", [this](ui::ActionTarget*) { ++news; }),
                                      "n");
        auto item = std::make_shared<ui::MenuItem>("Orvo 3D");
        item->setSubmenu(application);
        menu->addItem(item);
        ui::Application::shared().setMainMenu(menu);
    }
    // The menu's actions capture this fixture, while the application outlives it, so the menu must
    // be taken away before the fixture is destroyed.
    void TearDown() override { ui::Application::shared().setMainMenu(nullptr); }

    std::shared_ptr<ui::TextField> addField(int tag, double y) {
        auto field = ui::TextField::textFieldWithString("");
        // The fields are 24 high and start at 20, 60 and 100, so they do not overlap and a click
        // at a field's centre meets that field alone.
        field->setFrame({20, y, 160, 24});
        field->setTag(tag);
        window->contentView()->addSubview(field);
        return field;
    }
    ui::HeadlessWindowServer& server() {
        return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    }
    // Clicks the field, which starts recording in the shared editor.
    OVShortCutKeyFieldEditor& startRecording(ui::TextField& field) {
        server().click(*window, {field.frame().midX(), field.frame().midY()});
        auto* editor = dynamic_cast<OVShortCutKeyFieldEditor*>(window->firstResponder());
        // EXPECT and not ASSERT: ASSERT returns without a value, which a function that returns a
        // reference cannot do.
        EXPECT_NE(editor, nullptr) << "the hotkey field edits with the recording editor";
        if (!editor) {
            // The failure is already recorded; the spare editor only gives the caller something to
            // refer to, so the test can go on instead of dereferencing null.
            static OVShortCutKeyFieldEditor none;
            return none;
        }
        return *editor;
    }
    // A bundle whose reserved list holds only Command-N.
    void reserveOnlyCommandN(OVShortCutKeyFieldEditor& editor) {
        const std::string resources = home.path() + "/bundle/Resources";
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(fnd::FileSystem::createDirectories(resources).ok());
        // The list goes straight into Resources and not into "data", so shortCutsUsed finds it by
        // its second lookup.
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(resources + "/ShortCutsDictionary.plist",
                                                     "<plist version=\"1.0\"><dict><key>ShortcutKeys</key><array>"
                                                     "<dict><key>KeyValue</key><string>⌘N</string></dict>"
                                                     "</array></dict></plist>")
                        .ok());
        // Takes effect at the next press, because the list is read afresh each time, and it stays
        // on this editor until another bundle is set.
        editor.setBundle(fnd::Bundle::withPath(home.path() + "/bundle"));
    }

    // Declared first, so it is built before the controller and the window and destroyed after
    // them.
    core::test::CoreTestHome home;
    std::shared_ptr<OVMainWindowController> controller;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextField> hotkeyField, nextHotkeyField, plainField;
    int libraries = 0;
    int news = 0;
};

// One press records the combination and ends editing; the field shows it, the editor keeps its key and modifier for
// the page to store, and a second press reaches nobody's field.
TEST_F(OVShortCutKeyFieldEditorTest, OnePressRecordsAndEndsEditing) {
    // Starts with an old combination, so that the empty text checked below must come from starting
    // to record.
    hotkeyField->setStringValue("⌃⌥O");
    OVShortCutKeyFieldEditor& editor = startRecording(*hotkeyField);
    EXPECT_TRUE(editor.isEditingInProgress());
    EXPECT_EQ(editor.string(), "") << "the old combination is cleared while recording";

    server().pressKey(KeyCodes::kE, "e", kControl | kOption);
    EXPECT_EQ(hotkeyField->stringValue(), "⌃⌥E");
    EXPECT_EQ(editor.keyCode(), 14);
    // 786432 is 0xC0000, the Control and Option bits together; both lie inside kModifierMask, so
    // the masking keeps them.
    EXPECT_EQ(editor.modifier(), 786432);
    EXPECT_EQ(editor.shortcutCharacter(), "e");
    EXPECT_FALSE(editor.isEditingInProgress());
    EXPECT_NE(window->firstResponder(), &editor);
    EXPECT_EQ(hotkeyField->currentEditor(), nullptr);

    // Another valid hotkey, so only the end of editing can explain why nothing changes.
    server().pressKey(KeyCodes::kB, "b", kControl | kOption);
    EXPECT_EQ(hotkeyField->stringValue(), "⌃⌥E") << "the first press ended editing";
    EXPECT_EQ(editor.keyCode(), 14);
}

// A refused press leaves the field empty (the page keeps its old combination) and the editor's combination at 0.
TEST_F(OVShortCutKeyFieldEditorTest, ARefusedPressEndsEditingWithAnEmptyField) {
    struct Case {
        const char* what;
        uint16_t keyCode;
        std::string characters;
        uint64_t flags;
    };
    // Each row is refused for a different reason: no modifier, a function key beyond F19, and an
    // entry in the reserved list.
    const Case cases[] = {{"A alone", KeyCodes::kA, "a", 0},
                          {"F20 alone", KeyCodes::kF20, privateUse(0xF717), 0},
                          {"a reserved combination", KeyCodes::kN, "n", kCommand}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        hotkeyField->setStringValue("⌃⌥O");
        OVShortCutKeyFieldEditor& editor = startRecording(*hotkeyField);
        reserveOnlyCommandN(editor);
        // An accepted press first gives the editor a key and a modifier, so the zeros checked
        // later show a real reset and not the starting values.
        server().pressKey(KeyCodes::kK, "k", kControl);
        ASSERT_EQ(hotkeyField->stringValue(), "⌃K");
        // Records again in the same field. The checks below still use the first reference, as the
        // window hands out one shared editor.
        startRecording(*hotkeyField);
        server().pressKey(test.keyCode, test.characters, test.flags);
        EXPECT_EQ(hotkeyField->stringValue(), "");
        EXPECT_EQ(editor.keyCode(), 0);
        EXPECT_EQ(editor.modifier(), 0);
        EXPECT_EQ(editor.shortcutCharacter(), std::nullopt);
        EXPECT_FALSE(editor.isEditingInProgress());
    }
    // Checked after all the rows, so it covers the Command-N press, which the menu would have
    // counted.
    EXPECT_EQ(news, 0) << "a reserved menu key is judged, not sent to the menu";
}

// Command keys are recorded instead of reaching the menus.
TEST_F(OVShortCutKeyFieldEditorTest, CommandKeysAreRecordedInsteadOfReachingTheMenus) {
    OVShortCutKeyFieldEditor& editor = startRecording(*hotkeyField);
    // The shipped list reserves "⌘L"; with the small list it can be accepted, and the test sees a
    // recording instead of a refusal.
    reserveOnlyCommandN(editor);
    server().pressKey(KeyCodes::kL, "l", kCommand);
    EXPECT_EQ(hotkeyField->stringValue(), "⌘L");
    EXPECT_EQ(editor.keyCode(), KeyCodes::kL);
    EXPECT_EQ(editor.modifier(), static_cast<int32_t>(kCommand));
    EXPECT_EQ(libraries, 0);

    // Out of recording the menus have their keys again, also while another field edits.
    server().pressKey(KeyCodes::kL, "l", kCommand);
    EXPECT_EQ(libraries, 1);
    // The plain field has its own focus and editing, but not the recording editor, so Command-N
    // goes to the menu.
    server().click(*window, {plainField->frame().midX(), plainField->frame().midY()});
    server().pressKey(KeyCodes::kN, "n", kCommand);
    EXPECT_EQ(news, 1);
}

// Command-Q while recording is a combination, not the end of the program: recorded unless the reserved list holds
// it (the shipped list does), and the program runs on either way.
TEST_F(OVShortCutKeyFieldEditorTest, CommandQIsRecordedAndDoesNotQuit) {
    OVShortCutKeyFieldEditor& editor = startRecording(*hotkeyField);
    // Without this the shipped list would refuse Command-Q and the first half could not show it
    // being recorded.
    reserveOnlyCommandN(editor);
    server().pressKey(KeyCodes::kQ, "q", kCommand);
    EXPECT_EQ(hotkeyField->stringValue(), "⌘Q");
    EXPECT_EQ(editor.keyCode(), KeyCodes::kQ);
    EXPECT_FALSE(ui::Application::shared().hasTerminated());

    // A null bundle brings the main bundle's list back, where "⌘Q" is reserved.
    editor.setBundle(nullptr);
    startRecording(*hotkeyField);
    server().pressKey(KeyCodes::kQ, "q", kCommand);
    EXPECT_EQ(hotkeyField->stringValue(), "") << "the shipped list reserves the program's Quit";
    EXPECT_EQ(editor.keyCode(), 0);
    EXPECT_FALSE(ui::Application::shared().hasTerminated());

    // Comes last, because the checks before it need a program that still runs.
    server().pressKey(KeyCodes::kQ, "q", kCommand);
    EXPECT_TRUE(ui::Application::shared().hasTerminated()) << "out of recording, Command-Q quits again";
}

// Shift-Tab is a combination while recording: it is recorded and the focus does not walk on to the next hotkey
// field, which would start recording there.
TEST_F(OVShortCutKeyFieldEditorTest, TabKeysAreRecordedWithoutMovingTheFocus) {
    OVShortCutKeyFieldEditor& editor = startRecording(*hotkeyField);
    // The back-tab character is the form that handleTheEvent turns into a plain tab before it
    // stores it.
    server().pressKey(KeyCodes::kTab, "\x19", kShift);
    EXPECT_EQ(hotkeyField->stringValue(), "⇧⇥");
    EXPECT_FALSE(editor.isEditingInProgress());
    // The window itself as first responder means that no view has the focus, neither this field
    // nor the next one.
    EXPECT_EQ(window->firstResponder(), window.get());
    EXPECT_EQ(nextHotkeyField->currentEditor(), nullptr);

    startRecording(*hotkeyField);
    // Tab without a modifier is refused, yet the editor still swallows it, so the focus does not
    // move on either.
    server().pressKey(KeyCodes::kTab, "\t");
    EXPECT_EQ(hotkeyField->stringValue(), "") << "Tab alone is no hotkey";
    EXPECT_EQ(window->firstResponder(), window.get());
}

// The key tap's presses arrive through the page: they are judged like typed ones; without an event nothing happens.
TEST_F(OVShortCutKeyFieldEditorTest, KeysFromTheTapAreRecordedLikeTypedOnes) {
    OVShortCutKeyFieldEditor& editor = startRecording(*hotkeyField);
    // A null event must not count as a refused press, which would end the recording.
    editor.acceptHotKeyForEvent(nullptr);
    EXPECT_TRUE(editor.isEditingInProgress());
    // The character is given twice, with and without modifiers applied. 0xF708 - 0xF704 + 1 = 5
    // makes it F5, which is accepted alone.
    const Event key = Event::keyEvent(Event::Type::KeyDown, KeyCodes::kF5, privateUse(0xF708), privateUse(0xF708),
                                      window->windowNumber());
    editor.acceptHotKeyForEvent(&key);
    EXPECT_EQ(hotkeyField->stringValue(), "F5");
    EXPECT_EQ(editor.keyCode(), KeyCodes::kF5);
    // Modifier 0 is correct for an accepted function key; here the key code is what sets it apart
    // from a refusal.
    EXPECT_EQ(editor.modifier(), 0);
    EXPECT_FALSE(editor.isEditingInProgress());
}

} // namespace
