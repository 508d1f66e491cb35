/*
 * Feeds the decoder a small hand-made keyboard and checks the events, repeat marks and grab
 * modifiers that come out, with no display involved. The fixture loads the keyboard mapping and
 * then a modifier mapping, in the order the decoder needs, and the tests replace only the second
 * one to move Num Lock about. Presses and releases carry made-up server times, since the decoder
 * tells repeats by them.
 */
#include "platform/ui/KeyEventTapDecoder.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace ui {
namespace {

using TapEvent = KeyEventTap::TapEvent;

// X key codes of a keyboard on the kernel's codes (evdev + 8).
constexpr uint8_t kXk = 45, kX1 = 10, kXKeypad1 = 87, kXNumLock = 77, kXControlL = 37, kXShiftL = 50, kXAltL = 64,
                  kXSuperL = 133, kXF5 = 71, kXCapsLock = 66, kXUnmapped = 250;
// X modifier masks; this server puts Num Lock on Mod3, as some do.
constexpr uint16_t kShift = 0x01, kLock = 0x02, kControl = 0x04, kMod1 = 0x08, kMod2 = 0x10, kMod3 = 0x20, kMod4 = 0x40;

// Each test gets a fresh decoder, so held marks and times do not leak from one test into the next.
class KeyEventTapDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        constexpr uint8_t first = 8;
        // Two symbols for each key code from 8 to 255, all unset until bound: 248 rows, 496
        // entries. Key code 45 lands at (45 - 8) * 2 = 74 and 75.
        std::vector<uint32_t> keysyms((256 - first) * 2, 0);
        auto bind = [&](uint8_t keycode, uint32_t plain, uint32_t shifted) {
            keysyms[(keycode - first) * 2] = plain;
            keysyms[(keycode - first) * 2 + 1] = shifted;
        };
        bind(kXk, XKB_KEY_k, 0); // a lone letter: both cases
        bind(kX1, XKB_KEY_1, XKB_KEY_exclam);
        // The keypad's first level is a movement key and its second the digit, which is what lets
        // Num Lock choose between them.
        bind(kXKeypad1, XKB_KEY_KP_End, XKB_KEY_KP_1);
        bind(kXNumLock, XKB_KEY_Num_Lock, 0);
        bind(kXControlL, XKB_KEY_Control_L, 0);
        bind(kXShiftL, XKB_KEY_Shift_L, 0);
        bind(kXAltL, XKB_KEY_Alt_L, XKB_KEY_Meta_L);
        bind(kXSuperL, XKB_KEY_Super_L, 0);
        bind(kXF5, XKB_KEY_F5, XKB_KEY_F5);
        bind(kXCapsLock, XKB_KEY_Caps_Lock, 0);
        decoder.setKeyboardMapping(first, 2, keysyms);
        setNumLockOn(kMod3);
    }
    // Rebuilds the whole modifier mapping with Num Lock on the given modifier, or on none when the
    // mask is 0, as no bit matches it then.
    void setNumLockOn(uint16_t mask) {
        // Two slots for each of the eight modifiers, so modifier n starts at index 2n: Control is
        // 2 and sits at 4, Mod4 is 6 and sits at 12.
        std::vector<uint8_t> modifiers(16, 0);
        modifiers[0] = kXShiftL;
        modifiers[2] = kXCapsLock;
        modifiers[4] = kXControlL;
        modifiers[6] = kXAltL;
        modifiers[12] = kXSuperL;
        for (int bit = 0; bit < 8; ++bit) {
            if (mask == (1 << bit)) {
                // The second slot is used, so the key already in the first one stays. Mod3 is
                // 0x20, bit 5, which gives index 11.
                modifiers[bit * 2 + 1] = kXNumLock;
            }
        }
        decoder.setModifierMapping(2, modifiers);
    }

    KeyEventTapDecoder decoder;
};

TEST_F(KeyEventTapDecoderTest, PressesBecomeThePlatformsKeysFlagsAndCharacters) {
    constexpr uint64_t kCommandFlag = DesktopModifiers::kCommand, kOptionFlag = DesktopModifiers::kOption,
                       kControlFlag = DesktopModifiers::kControl, kShiftFlag = DesktopModifiers::kShift;
    struct Case {
        const char* what;
        uint8_t keycode;
        uint16_t state;
        uint16_t keyCode;
        int32_t type;
        uint64_t flags;
        std::string characters;
    };
    const Case cases[] = {
        {"plain letter", kXk, 0, KeyCodes::kK, TapEvent::kKeyDown, 0, "k"},
        {"Ctrl+Alt is Command-Option", kXk, kControl | kMod1, KeyCodes::kK, TapEvent::kKeyDown,
         kCommandFlag | kOptionFlag, "k"},
        {"Super is Control, Num Lock ignored", kXk, kMod4 | kMod3, KeyCodes::kK, TapEvent::kKeyDown, kControlFlag, "k"},
        {"Shift", kXk, kShift, KeyCodes::kK, TapEvent::kKeyDown, kShiftFlag, "K"},
        {"Caps Lock types upper case, no flag", kXk, kLock, KeyCodes::kK, TapEvent::kKeyDown, 0, "K"},
        {"Caps Lock and Shift cancel", kXk, kLock | kShift, KeyCodes::kK, TapEvent::kKeyDown, kShiftFlag, "k"},
        {"shifted digit", kX1, kShift, KeyCodes::k1, TapEvent::kKeyDown, kShiftFlag, "!"},
        {"keypad with Num Lock", kXKeypad1, kMod3, KeyCodes::kKeypad1, TapEvent::kKeyDown, 0, "1"},
        {"keypad without Num Lock types nothing", kXKeypad1, 0, KeyCodes::kKeypad1, TapEvent::kKeyDown, 0, ""},
        {"function key", kXF5, kControl, KeyCodes::kF5, TapEvent::kKeyDown, kCommandFlag,
         KeyCodes::specialCharacters(KeyCodes::kF5)},
        {"Ctrl alone changes flags", kXControlL, 0, KeyCodes::kControl, TapEvent::kFlagsChanged, kCommandFlag, ""},
        {"Super with Shift held", kXSuperL, kShift, KeyCodes::kCommand, TapEvent::kFlagsChanged,
         kControlFlag | kShiftFlag, ""},
    };
    // Each case is released 50 after its press and the next press comes 50 later, so no press
    // shares a time with a release and none may be marked a repeat.
    uint32_t time = 1000;
    for (const Case& c : cases) {
        // The state is the one before the press, as the server sends it. For Ctrl alone it is 0,
        // and the Command flag expected comes from the key's own modifier bit.
        std::optional<TapEvent> event = decoder.press(c.keycode, c.state, time);
        ASSERT_TRUE(event) << c.what;
        EXPECT_EQ(event->keyCode, c.keyCode) << c.what;
        EXPECT_EQ(event->type, c.type) << c.what;
        EXPECT_EQ(event->flags, c.flags) << c.what;
        EXPECT_EQ(event->characters, c.characters) << c.what;
        EXPECT_FALSE(event->isRepeat) << c.what;
        decoder.release(c.keycode, time + 50);
        time += 100;
    }
    EXPECT_FALSE(decoder.press(kXUnmapped, 0, time)) << "a key the platform has no code for";
}

TEST_F(KeyEventTapDecoderTest, TheServersAutoRepeatIsMarkedAndANewPressIsNot) {
    struct Step {
        const char* what;
        // Passed has no time of its own, so its step carries 0 and the loop ignores it.
        enum { Press, Release, Passed } kind;
        uint32_t time;
        bool repeat;
    };
    const Step steps[] = {
        {"first press", Step::Press, 100, false},
        {"release and press at one time: a repeat", Step::Release, 700, false},
        {"", Step::Press, 700, true},
        {"a press with no release between: a repeat", Step::Press, 740, true},
        {"released and pressed anew", Step::Release, 900, false},
        {"", Step::Press, 1200, false},
        {"passed on: its release goes elsewhere", Step::Passed, 0, false},
        {"so the next press is a new one", Step::Press, 2000, false},
    };
    // The steps share one key and one decoder, so each expectation depends on the steps before it;
    // reordering them changes the results.
    for (const Step& step : steps) {
        if (step.kind == Step::Release) {
            decoder.release(kXk, step.time);
        } else if (step.kind == Step::Passed) {
            decoder.passed(kXk);
        } else {
            // At 700 the press matches the release time and is a repeat. At 740 the key is still
            // held, so that is one as well, while 1200 differs from the release at 900.
            std::optional<TapEvent> event = decoder.press(kXk, kControl | kMod1, step.time);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->isRepeat, step.repeat) << step.what << " at " << step.time;
        }
    }
}

TEST_F(KeyEventTapDecoderTest, GrabsFollowTheModifierMapping) {
    EXPECT_EQ(decoder.numLockMask(), kMod3);
    EXPECT_EQ(decoder.grabModifiers({KeyCodes::kK, DesktopModifiers::kCommand | DesktopModifiers::kOption}),
              kControl | kMod1);
    // Ctrl's own modifier is not down yet when the server matches the press of Ctrl.
    EXPECT_EQ(decoder.grabModifiers({KeyCodes::kControl, DesktopModifiers::kCommand | DesktopModifiers::kShift}),
              kShift);
    // Moving Num Lock must replace the old mask, not add to it, and a mapping without the key must
    // bring the mask back to 0.
    setNumLockOn(kMod2);
    EXPECT_EQ(decoder.numLockMask(), kMod2);
    setNumLockOn(0);
    EXPECT_EQ(decoder.numLockMask(), 0);
}

} // namespace
} // namespace ui
