#include "app/remote/OVHotKeysDefaults.h"

#include "app/remote/testsupport/HotKeysTestWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/DesktopShortcutsKeymap.h"
#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>

namespace {

using remotetest::HotKeysTestWorld;

constexpr int64_t kModifierMask = 0x1E0000;
constexpr int64_t kControlOption = 0x40000 | 0x80000;

const fnd::Array& entriesOf(const fnd::Value& list) {
    return *list[OVHotKeysDefaults::kHotKeyListKey].asArray();
}

// What the panels and the hotkey handler rely on in the list the program ships: eight usable combinations, in the
// action order, each shown with modifier symbols and a key name and told apart by its tag.
TEST(OVHotKeysDefaultsTest, TheShippedListHoldsEightUsableHotkeys) {
    HotKeysTestWorld world;
    const fnd::Value list = HotKeysTestWorld::shippedDefaults();
    const fnd::Array* entries = list[OVHotKeysDefaults::kHotKeyListKey].asArray();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), OVHotKeysDefaults::kHotKeyCount);
    EXPECT_TRUE(list.contains(OVHotKeysDefaults::kHotKeyVersionKey));
    std::set<int64_t> tags;
    std::set<std::pair<int64_t, int64_t>> combinations;
    for (const fnd::Value& entry : *entries) {
        SCOPED_TRACE(entry[OVHotKeysDefaults::kShortCutStringKey].stringValue());
        const int64_t key = entry[OVHotKeysDefaults::kKeyKey].intValue();
        const int64_t modifier = entry[OVHotKeysDefaults::kModifierKey].intValue();
        EXPECT_GE(key, 0);
        EXPECT_NE(modifier, 0);
        EXPECT_EQ(modifier & ~kModifierMask, 0);
        const std::string shown = entry[OVHotKeysDefaults::kShortCutStringKey].stringValue();
        EXPECT_GT(shown.size(), 3u);
        EXPECT_NE(shown, OVHotKeysDefaults::kNoShortCutString);
        ASSERT_TRUE(entry[OVHotKeysDefaults::kTagKey].isInteger());
        tags.insert(entry[OVHotKeysDefaults::kTagKey].intValue());
        combinations.emplace(key, modifier);
    }
    EXPECT_EQ(tags.size(), OVHotKeysDefaults::kHotKeyCount);
    EXPECT_EQ(combinations.size(), OVHotKeysDefaults::kHotKeyCount);
    // Without desktop shortcuts the shared instance answers the file as it is.
    OVHotKeysDefaults* defaults = OVHotKeysDefaults::sharedHotkeyDefaults();
    EXPECT_EQ(defaults, OVHotKeysDefaults::sharedHotkeyDefaults());
    EXPECT_EQ(defaults->defaultHotKeysList(), list);
    EXPECT_EQ(defaults->shortCutStringAtIndex(6), (*entries)[6][OVHotKeysDefaults::kShortCutStringKey].stringValue());
    EXPECT_FALSE(defaults->shortCutStringAtIndex(8));
    EXPECT_EQ(OVHotKeysDefaults::actionName(OVHotKeysDefaults::EHotKeyActionPowerState), "Orvo On/Off");
    EXPECT_EQ(OVHotKeysDefaults::actionName(8), "");
}

// What the shortcut recorder shows for a combination: the modifier symbols in the order Control, Option, Shift,
// Command, then the key's name, for the kinds of key the shipped list uses (letters and digits of the US layout,
// the arrows and the space bar).
std::string recordedString(uint16_t keyCode, int64_t modifier) {
    std::string shown;
    const std::pair<int64_t, const char*> symbols[] = {{0x40000, "⌃"}, {0x80000, "⌥"}, {0x20000, "⇧"}, {0x100000, "⌘"}};
    for (const auto& [flag, symbol] : symbols) {
        if (modifier & flag) {
            shown += symbol;
        }
    }
    const std::pair<uint16_t, const char*> named[] = {{ui::KeyCodes::kUpArrow, "↑"},
                                                      {ui::KeyCodes::kDownArrow, "↓"},
                                                      {ui::KeyCodes::kLeftArrow, "←"},
                                                      {ui::KeyCodes::kRightArrow, "→"},
                                                      {ui::KeyCodes::kSpace, "Space"}};
    for (const auto& [key, name] : named) {
        if (key == keyCode) {
            return shown + name;
        }
    }
    const std::unique_ptr<ui::DesktopShortcutsKeymap> keymap = ui::DesktopShortcutsKeymap::create("us");
    for (const char character : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
        const auto key = keymap ? keymap->keyForCharacter(static_cast<char32_t>(character)) : std::nullopt;
        if (key && key->keyCode == keyCode && !key->shifted) {
            return shown + static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        }
    }
    return shown + "?";
}

// The shipped strings are what recording the same combinations would show, so a restored default compares equal
// with a recorded one when the panel looks for clashes.
TEST(OVHotKeysDefaultsTest, TheShippedStringsAreTheRecordedOnes) {
    const fnd::Value list = HotKeysTestWorld::shippedDefaults();
    for (const fnd::Value& entry : entriesOf(list)) {
        const std::string shown = entry[OVHotKeysDefaults::kShortCutStringKey].stringValue();
        SCOPED_TRACE(shown);
        EXPECT_EQ(recordedString(static_cast<uint16_t>(entry[OVHotKeysDefaults::kKeyKey].intValue()),
                                 entry[OVHotKeysDefaults::kModifierKey].intValue()),
                  shown);
    }
}

class OVHotKeysDefaultsFileTest : public testing::Test {
protected:
    std::shared_ptr<const fnd::Bundle> bundleWith(const std::string& plist) {
        const std::string resources = home.file("bundle/Resources");
        EXPECT_TRUE(fnd::FileSystem::createDirectories(resources).ok());
        if (!plist.empty()) {
            EXPECT_TRUE(fnd::FileSystem::writeAtomically(resources + "/DefaultHotKeyValues.plist", plist).ok());
        }
        return fnd::Bundle::withPath(home.file("bundle"));
    }
    fnd::test::TemporaryHome home{"orvo-hotkeys"};
};

// The file is read afresh each time, keys written as text count as numbers, and a file that is missing or not a
// list gives an empty list rather than a broken one.
TEST_F(OVHotKeysDefaultsFileTest, ReadsEachEntryAndFallsBackToAnEmptyList) {
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    struct Case {
        const char* name;
        std::string plist;
        fnd::Value expected;
    };
    const Case cases[] = {
        {"key as text",
         header + "<dict><key>HotKeyList</key><array><dict><key>Key</key><string>40</string>"
                  "<key>Modifier</key><integer>262144</integer><key>ShortCutString</key>"
                  "<string>⌃K</string><key>Tag</key><integer>3</integer></dict></array>"
                  "<key>HotKeyVersion</key><integer>2</integer></dict></plist>",
         fnd::Value{
             {"HotKeyList",
              fnd::Array{fnd::Value{
                  {"Key", int64_t{40}}, {"Modifier", int64_t{262144}}, {"ShortCutString", "⌃K"}, {"Tag", int64_t{3}}}}},
             {"HotKeyVersion", int64_t{2}}}},
        {"missing file", "", fnd::Value{{"HotKeyList", fnd::Value::array()}}},
        {"not a list", header + "<array><string>x</string></array></plist>",
         fnd::Value{{"HotKeyList", fnd::Value::array()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::FileSystem::remove(home.file("bundle/Resources/DefaultHotKeyValues.plist"));
        const auto bundle = bundleWith(c.plist);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(OVHotKeysDefaults::defaultHotKeysListFrom(*bundle), c.expected);
    }
}

TEST(OVHotKeysDefaultsTest, IntegerValuesComeFromNumbersOrDecimalText) {
    EXPECT_EQ(OVHotKeysDefaults::integerValue(fnd::Value(int64_t{40})), 40);
    EXPECT_EQ(OVHotKeysDefaults::integerValue(fnd::Value("40")), 40);
    EXPECT_EQ(OVHotKeysDefaults::integerValue(fnd::Value("-1")), -1);
    EXPECT_FALSE(OVHotKeysDefaults::integerValue(fnd::Value("40x")));
    EXPECT_FALSE(OVHotKeysDefaults::integerValue(fnd::Value("")));
    EXPECT_FALSE(OVHotKeysDefaults::integerValue(fnd::Value()));
}

// Only the desktop's screenshot shortcuts take a default out of the list, whether the user switched them off or
// not; an ordinary desktop shortcut is left to the registration.
TEST(OVHotKeysDefaultsTest, ACaptureShortcutTakesItsDefaultOutOfTheList) {
    HotKeysTestWorld world;
    const fnd::Value shipped = HotKeysTestWorld::shippedDefaults();
    const fnd::Value& onOff = entriesOf(shipped)[OVHotKeysDefaults::EHotKeyActionPowerState];
    const fnd::Value& window = entriesOf(shipped)[OVHotKeysDefaults::EHotKeyActionOpenWindow];
    const auto key = [](const fnd::Value& entry) {
        return static_cast<uint16_t>(entry[OVHotKeysDefaults::kKeyKey].intValue());
    };
    const auto modifier = [](const fnd::Value& entry) {
        return static_cast<uint32_t>(entry[OVHotKeysDefaults::kModifierKey].intValue());
    };
    world.setDesktopShortcuts({{"gnome/screenshot", key(onOff), modifier(onOff), true},
                               {"gnome/switch-windows", key(window), modifier(window), false}});

    const fnd::Value list = OVHotKeysDefaults::sharedHotkeyDefaults()->defaultHotKeysList();
    ASSERT_EQ(entriesOf(list).size(), OVHotKeysDefaults::kHotKeyCount);
    EXPECT_EQ(entriesOf(list)[7], (fnd::Value{{"ShortCutString", "---"},
                                              {"Key", int64_t{-1}},
                                              {"Modifier", int64_t{0}},
                                              {"Tag", onOff[OVHotKeysDefaults::kTagKey]}}));
    EXPECT_EQ(entriesOf(list)[0], window);
    EXPECT_EQ(list[OVHotKeysDefaults::kHotKeyVersionKey], shipped[OVHotKeysDefaults::kHotKeyVersionKey]);
    EXPECT_EQ(OVHotKeysDefaults::sharedHotkeyDefaults()->shortCutStringAtIndex(7), "---");
}

// How a stored list is brought up to date with the default list (the shipped one, eight entries, tags 0 to 7).
TEST(OVHotKeysDefaultsTest, StoredListsAreBroughtUpToDate) {
    HotKeysTestWorld world;
    const fnd::Value defaults = HotKeysTestWorld::shippedDefaults();
    const fnd::Array& d = entriesOf(defaults);
    ASSERT_EQ(d.size(), 8u);
    const fnd::Value version = defaults[OVHotKeysDefaults::kHotKeyVersionKey];
    const std::string onOffString = d[7][OVHotKeysDefaults::kShortCutStringKey].stringValue();
    const auto user = [](int64_t tag, const std::string& shown) {
        return HotKeysTestWorld::entry(std::to_string(40 + tag), "1048576", shown, tag);
    };

    // Seven entries, tags 0 to 6; the user gave entry 2 the combination the new default of tag 7 brings.
    fnd::Array seven;
    for (int64_t tag = 0; tag < 7; ++tag) {
        seven.push_back(user(tag, tag == 2 ? onOffString : "⌘" + std::to_string(tag)));
    }
    fnd::Array sevenMerged = seven;
    sevenMerged[2] = d[2];
    sevenMerged.push_back(d[7]);

    // Eight entries whose strings differ from the file's stay as they are, version and all.
    fnd::Array eight;
    for (int64_t tag = 0; tag < 8; ++tag) {
        eight.push_back(user(tag, "⌘" + std::to_string(tag)));
    }
    fnd::Array untagged = eight;
    for (fnd::Value& entry : untagged) {
        entry.erase(OVHotKeysDefaults::kTagKey);
    }
    untagged.pop_back();
    fnd::Array nine = eight;
    nine.push_back(user(8, "⌘8"));
    fnd::Array withoutString = eight;
    withoutString[4].erase(OVHotKeysDefaults::kShortCutStringKey);
    fnd::Array withoutStringMerged = eight;
    withoutStringMerged[4] = d[4];

    struct Case {
        const char* name;
        fnd::Value stored;
        fnd::Value expected;
    };
    const Case cases[] = {
        {"7 to 8 with a clash", HotKeysTestWorld::list(seven, "0.9"), HotKeysTestWorld::list(sevenMerged, version)},
        {"same count", HotKeysTestWorld::list(eight, "0.9"), HotKeysTestWorld::list(eight, "0.9")},
        {"no tags", HotKeysTestWorld::list(untagged, "0.9"), HotKeysTestWorld::list(d, version)},
        {"longer list", HotKeysTestWorld::list(nine, "0.9"), HotKeysTestWorld::list(nine, version)},
        {"entry without a string", HotKeysTestWorld::list(withoutString), HotKeysTestWorld::list(withoutStringMerged)},
        {"not a list", fnd::Value("garbage"), defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVHotKeysDefaults::mergedList(c.stored, defaults), c.expected);
        world.defaults().setObject(OVHotKeysDefaults::kHotKeysListValuesKey, c.stored);
        EXPECT_EQ(OVHotKeysDefaults::sharedHotkeyDefaults()->hotKeysList(), c.expected);
        EXPECT_EQ(world.defaults().object(OVHotKeysDefaults::kHotKeysListValuesKey), c.expected);
    }
}

// The first read stores the defaults; after that a list is written again only when bringing it up to date changed
// it, so reading a longer list than the default one costs no write.
TEST(OVHotKeysDefaultsTest, ReadsStoreOnlyWhatChanged) {
    HotKeysTestWorld world;
    OVHotKeysDefaults* hotkeys = OVHotKeysDefaults::sharedHotkeyDefaults();
    int writes = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::UserDefaults::kDidChangeNotification, &world.defaults(), nullptr, [&](const auto&) { ++writes; });

    EXPECT_EQ(hotkeys->hotKeysList(), HotKeysTestWorld::shippedDefaults());
    EXPECT_EQ(hotkeys->hotkeyState(), 1);
    EXPECT_EQ(hotkeys->useAcessibilityForHotKey(), 0);
    EXPECT_EQ(world.defaults().object(OVHotKeysDefaults::kHotKeysListValuesKey), HotKeysTestWorld::shippedDefaults());
    EXPECT_EQ(world.defaults().object(OVHotKeysDefaults::kHotkeysStateKey), fnd::Value(int64_t{1}));
    EXPECT_EQ(world.defaults().object(OVHotKeysDefaults::kOverrideHotKeyKey), fnd::Value(int64_t{0}));
    EXPECT_EQ(writes, 3);

    fnd::Array nine = entriesOf(HotKeysTestWorld::shippedDefaults());
    nine.push_back(HotKeysTestWorld::entry(int64_t{40}, int64_t{0x100000}, "⌘K", 8));
    world.defaults().setObject(OVHotKeysDefaults::kHotKeysListValuesKey, HotKeysTestWorld::list(nine, "0.9"));
    writes = 0;
    hotkeys->hotKeysList();
    EXPECT_EQ(writes, 1) << "the version is refreshed once";
    hotkeys->hotKeysList();
    hotkeys->hotKeysList();
    EXPECT_EQ(writes, 1);

    // Switches written as text still read as numbers.
    world.defaults().setObject(OVHotKeysDefaults::kHotkeysStateKey, "0");
    EXPECT_EQ(hotkeys->hotkeyState(), 0);
    hotkeys->setUseAcessibilityForHotKey(1);
    EXPECT_EQ(hotkeys->useAcessibilityForHotKey(), 1);
}

TEST(OVHotKeysDefaultsTest, LookupsReadTheStoredEntries) {
    HotKeysTestWorld world;
    OVHotKeysDefaults* hotkeys = OVHotKeysDefaults::sharedHotkeyDefaults();
    fnd::Array stored{HotKeysTestWorld::entry(int64_t{31}, kControlOption, "⌃⌥O", 5),
                      HotKeysTestWorld::entry("14", "786432", "⌃⌥E", 3),
                      HotKeysTestWorld::entry(int64_t{-1}, int64_t{0}, "---", 9),
                      fnd::Value{{OVHotKeysDefaults::kShortCutStringKey, "⌘T"}}};
    world.defaults().setObject(OVHotKeysDefaults::kHotKeysListValuesKey, HotKeysTestWorld::list(stored));

    EXPECT_EQ(hotkeys->getIdentifiers(), (std::vector<int64_t>{5, 3, 9}));
    EXPECT_EQ(hotkeys->checkHotKeyExists("⌃⌥E"), 3);
    EXPECT_EQ(hotkeys->checkHotKeyExists("⌃⌥Q"), -1);
    EXPECT_EQ(hotkeys->getUserDefaultHotkeyIndex(9), 2);
    EXPECT_EQ(hotkeys->getUserDefaultHotkeyIndex(7), -1);
    ASSERT_TRUE(hotkeys->getDefaultHotkey(4));
    EXPECT_EQ(*hotkeys->getDefaultHotkey(4), entriesOf(HotKeysTestWorld::shippedDefaults())[4]);
    EXPECT_FALSE(hotkeys->getDefaultHotkey(42));
}

} // namespace
