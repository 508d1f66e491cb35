/*
 * Checks the parsing of GNOME's and KDE's shortcut texts against real keyboard layouts, and the
 * lookup of combinations in a snapshot. The parser tests run tables of texts through one shared US
 * keymap, with nullopt marking texts that must be refused. A separate test compiles a German
 * layout to show that the same name can land on another key. The expected flags follow the
 * DesktopModifiers map: Ctrl and Primary become kCommand, Super and Meta become kControl, Alt
 * becomes kOption.
 */
#include "platform/ui/DesktopShortcutsAccelerators.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/DesktopShortcutsKeymap.h"
#include "platform/ui/DesktopShortcutsSnapshot.h"
#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ui {

// GoogleTest finds this through the argument's namespace, so it has to be in ui, not in the
// unnamed namespace below. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const DesktopShortcutsAccelerators::Combination& c, std::ostream* out) {
    *out << "key " << c.keyCode << " flags 0x" << std::hex << c.modifiers << std::dec;
}

namespace {

using Combination = DesktopShortcutsAccelerators::Combination;
constexpr uint32_t kCmd = DesktopModifiers::kCommand, kOpt = DesktopModifiers::kOption,
                   kCtl = DesktopModifiers::kControl, kShift = DesktopModifiers::kShift;

struct Case {
    const char* text;
    std::optional<Combination> expected;
};

// Layouts may come from the home folder too, so they are compiled with a home of the test's own.
std::unique_ptr<DesktopShortcutsKeymap> keymap(const char* layout) {
    fnd::test::TemporaryHome home("orvo-desktop-shortcuts");
    // The keymap is made before the temporary home goes out of scope, and the callers use it after
    // that.
    return DesktopShortcutsKeymap::create(layout);
}

const DesktopShortcutsKeymap& usKeymap() {
    // Compiled once, on first use, and shared by the tests that need a US layout.
    static const auto us = keymap("us");
    return *us;
}

TEST(DesktopShortcutsAcceleratorsTest, GnomeAcceleratorsReadAsKeysAndFlags) {
    // usKeymap() dereferences its keymap unchecked, so a machine where the layout cannot be
    // compiled stops here with a plain failure.
    ASSERT_NE(keymap("us"), nullptr);
    const Case cases[] = {
        {"<Primary><Alt>t", Combination{KeyCodes::kT, kCmd | kOpt}},
        {"<Control><Shift>Escape", Combination{KeyCodes::kEscape, kCmd | kShift}},
        {"<Super>Up", Combination{KeyCodes::kUpArrow, kCtl}},
        {"<Alt>F4", Combination{KeyCodes::kF4, kOpt}},
        {"<Shift><Super>s", Combination{KeyCodes::kS, kShift | kCtl}},
        {"<Mod4><Mod1>F12", Combination{KeyCodes::kF12, kCtl | kOpt}},
        // The usual layouts give the F13–F24 keys launcher keysyms, so no key types F19 itself.
        {"<Super>F19", std::nullopt},
        // Letters are taken in lower case, as the desktop's own parser does.
        {"<Primary>T", Combination{KeyCodes::kT, kCmd}},
        {"<ctrl><shft>minus", Combination{KeyCodes::kMinus, kCmd | kShift}},
        // A keysym on the Shift level holds Shift.
        {"<Primary>exclam", Combination{KeyCodes::k1, kCmd | kShift}},
        {"<Alt>Above_Tab", Combination{KeyCodes::kGrave, kOpt}},
        {"<Primary>KP_Add", Combination{KeyCodes::kKeypadPlus, kCmd}},
        {"<Super>KP_5", Combination{KeyCodes::kKeypad5, kCtl}},
        {"XF86AudioRaiseVolume", Combination{KeyCodes::kVolumeUp, 0}},
        {"<Release><Super>Page_Up", Combination{KeyCodes::kPageUp, kCtl}},
        {"", std::nullopt},
        {"disabled", std::nullopt},
        {"<Primary>", std::nullopt},
        {"<Primary", std::nullopt},
        {"<Hyper>x", std::nullopt},
        {"<Primary>NoSuchKey", std::nullopt},
        // No virtual key code: a hot key can never be on it.
        {"<Shift>Print", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopShortcutsAccelerators::parseGnome(c.text, usKeymap()), c.expected) << c.text;
    }
}

TEST(DesktopShortcutsAcceleratorsTest, KdeShortcutsReadAsKeysAndFlags) {
    // "Ctrl++" expects Shift because a US layout types '+' on the shifted equals key, while
    // "Num++" finds the keypad's own plus and needs none. The spaces around " Ctrl+Shift+W " check
    // the trimming.
    const Case cases[] = {
        {"Ctrl+Alt+T", Combination{KeyCodes::kT, kCmd | kOpt}},
        {"Meta+Shift+Left", Combination{KeyCodes::kLeftArrow, kCtl | kShift}},
        {"Alt+F4", Combination{KeyCodes::kF4, kOpt}},
        {"Meta+Esc", Combination{KeyCodes::kEscape, kCtl}},
        {"Ctrl+PgUp", Combination{KeyCodes::kPageUp, kCmd}},
        {"Ctrl++", Combination{KeyCodes::kEqual, kCmd | kShift}},
        {"Meta+Num+5", Combination{KeyCodes::kKeypad5, kCtl}},
        {"Num++", Combination{KeyCodes::kKeypadPlus, 0}},
        {"Volume Up", Combination{KeyCodes::kVolumeUp, 0}},
        {"Meta+Ctrl+Del", Combination{KeyCodes::kForwardDelete, kCtl | kCmd}},
        {" Ctrl+Shift+W ", Combination{KeyCodes::kW, kCmd | kShift}},
        {"none", std::nullopt},
        {"", std::nullopt},
        {"Hyper+X", std::nullopt},
        {"Meta+Print", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopShortcutsAccelerators::parseKde(c.text, usKeymap()), c.expected) << c.text;
    }
}

// Names say what a key types, so the layout decides which key that is.
TEST(DesktopShortcutsAcceleratorsTest, TheLayoutDecidesWhichKeyANameIs) {
    const auto german = keymap("de");
    ASSERT_NE(german, nullptr);
    // Key codes stand for positions named after the US layout. A German keyboard has Z where the
    // US one has Y, so the same text gives kY here and kZ below. The parentheses keep the macro
    // from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(DesktopShortcutsAccelerators::parseGnome("<Primary>z", *german), (Combination{KeyCodes::kY, kCmd}));
    EXPECT_EQ(DesktopShortcutsAccelerators::parseGnome("<Primary>z", usKeymap()), (Combination{KeyCodes::kZ, kCmd}));
    // "Ö" is two bytes in UTF-8, so this also covers the decoding of a character outside ASCII.
    EXPECT_EQ(DesktopShortcutsAccelerators::parseKde("Ctrl+Ö", *german), (Combination{KeyCodes::kSemicolon, kCmd}));
    // A layout that cannot be compiled gives null, not some default layout.
    EXPECT_EQ(keymap("no-such-layout"), nullptr);
}

// A lookup must match the key and the exact set of flags. Cmd+T does not find the entry that also
// has Option, and adding Cmd to the screenshot's flags loses that one too.
TEST(DesktopShortcutsSnapshotTest, LooksUpExactCombinationsAndCaptures) {
    const DesktopShortcutsSnapshot snapshot({
        {"terminal", KeyCodes::kT, kCmd | kOpt, false},
        {"screenshot", KeyCodes::kS, kShift | kCtl, true},
        {"close", KeyCodes::kF4, kOpt, false},
    });
    struct Lookup {
        uint16_t keyCode;
        uint32_t modifiers;
        bool contains;
        bool capture;
    };
    // containsCapture() is true only for the entry marked as a capture; the other two are found by
    // contains() alone.
    const Lookup lookups[] = {
        {KeyCodes::kT, kCmd | kOpt, true, false},
        {KeyCodes::kS, kShift | kCtl, true, true},
        {KeyCodes::kF4, kOpt, true, false},
        {KeyCodes::kT, kCmd, false, false},
        {KeyCodes::kS, kShift | kCtl | kCmd, false, false},
        {KeyCodes::kK, kCmd | kOpt, false, false},
    };
    for (const Lookup& l : lookups) {
        EXPECT_EQ(snapshot.contains(l.keyCode, l.modifiers), l.contains) << l.keyCode << " " << l.modifiers;
        EXPECT_EQ(snapshot.containsCapture(l.keyCode, l.modifiers), l.capture) << l.keyCode << " " << l.modifiers;
    }
    EXPECT_TRUE(snapshot.hasCaptures());
    EXPECT_FALSE(DesktopShortcutsSnapshot().hasCaptures());
}

} // namespace
} // namespace ui
