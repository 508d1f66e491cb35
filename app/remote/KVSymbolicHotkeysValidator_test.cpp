/*
 * Checks the lookups in two ways: against snapshots built by hand, and through an installed source
 * that replaces the desktop's shortcuts. The first test needs no shared state, while the second
 * changes the process-wide source and has to put it back at its end.
 */
#include "app/remote/KVSymbolicHotkeysValidator.h"

#include <gtest/gtest.h>

namespace {

// The two bits together make 0x120000; a shortcut with only 0x100000 is a different combination.
constexpr uint32_t kCommandShift = 0x100000 | 0x20000;

// Capture shortcuts count for the default list only when they match exactly; any shortcut counts for registration.
TEST(KVSymbolicHotkeysValidatorTest, CaptureShortcutsAndAllShortcutsByTable) {
    const ui::DesktopShortcutsSnapshot shortcuts(
        {{"gnome/screenshot", 0x15, kCommandShift, true}, {"gnome/switch-input-source", 0x31, 0x100000, false}});
    const ui::DesktopShortcutsSnapshot noCaptures({{"gnome/switch-input-source", 0x31, 0x100000, false}});
    struct Case {
        const char* name;
        int64_t key;
        int64_t modifier;
        bool capture;
        bool any;
    };
    // The last row's key has 0x15 in its low 16 bits and the capture shortcut's own mask, so it
    // would match if the key were cut before the range check. The second row keeps the key but
    // lacks the 0x20000 bit, which shows that a partial mask is no match.
    const Case cases[] = {
        {"the capture shortcut", 0x15, kCommandShift, true, true},
        {"another modifier", 0x15, 0x100000, false, false},
        {"an ordinary shortcut", 0x31, 0x100000, false, true},
        {"no key", -1, 0, false, false},
        {"a key past 16 bits", 0x10015, kCommandShift, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            KVSymbolicHotkeysValidator::checkIfSymbolicHotkeyPlistContainsEntryForKeycode(c.key, c.modifier, shortcuts),
            c.capture);
        EXPECT_EQ(
            KVSymbolicHotkeysValidator::iterateThroughSymbolicHotkeysPilstForKeycode(c.key, c.modifier, shortcuts),
            c.any);
    }
    EXPECT_TRUE(KVSymbolicHotkeysValidator::doesSymbolicHotkeyPlistContainEntriesForCapture(shortcuts));
    EXPECT_FALSE(KVSymbolicHotkeysValidator::doesSymbolicHotkeyPlistContainEntriesForCapture(noCaptures));
}

TEST(KVSymbolicHotkeysValidatorTest, AnInstalledSourceStandsForTheDesktop) {
    auto shortcuts = std::make_shared<const ui::DesktopShortcutsSnapshot>(
        std::vector<ui::DesktopShortcut>{{"kde/screenshot", 0x14, kCommandShift, true}});
    // The lambda refers to the local variable, so it must not stay installed after this test
    // returns.
    KVSymbolicHotkeysValidator::setSource([&] { return shortcuts; });
    EXPECT_TRUE(KVSymbolicHotkeysValidator::checkIfSymbolicHotkeyPlistContainsEntryForKeycode(0x14, kCommandShift));
    EXPECT_TRUE(KVSymbolicHotkeysValidator::iterateThroughSymbolicHotkeysPilstForKeycode(0x14, kCommandShift));
    // A source that has nothing to say means no shortcuts, never a crash.
    KVSymbolicHotkeysValidator::setSource([] { return std::shared_ptr<const ui::DesktopShortcutsSnapshot>(); });
    EXPECT_TRUE(KVSymbolicHotkeysValidator::currentShortcuts()->isEmpty());
    // An empty function brings back the session's shortcuts, so later tests do not inherit this
    // source.
    KVSymbolicHotkeysValidator::setSource(nullptr);
}

} // namespace
