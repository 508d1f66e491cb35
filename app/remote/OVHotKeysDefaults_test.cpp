#include "app/remote/OVHotKeysDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int64_t kModifierMask = 0x1E0000;

// What the panels and the hotkey handler rely on in the list the program ships: eight usable combinations, in the
// action order, each shown with modifier symbols and a key name and told apart by its tag.
TEST(OVHotKeysDefaultsTest, TheShippedListHoldsEightUsableHotkeys) {
    const std::shared_ptr<const fnd::Bundle> bundle = fnd::Bundle::main();
    ASSERT_TRUE(bundle);
    const fnd::Value list = OVHotKeysDefaults::defaultHotKeysListFrom(*bundle);
    const fnd::Array* entries = list[OVHotKeysDefaults::kHotKeyListKey].asArray();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 8u);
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
        EXPECT_NE(shown, "---");
        ASSERT_TRUE(entry[OVHotKeysDefaults::kTagKey].isInteger());
        tags.insert(entry[OVHotKeysDefaults::kTagKey].intValue());
        combinations.emplace(key, modifier);
    }
    EXPECT_EQ(tags.size(), 8u);
    EXPECT_EQ(combinations.size(), 8u);
    // The shared instance answers from the same file.
    EXPECT_EQ(OVHotKeysDefaults::sharedHotkeyDefaults(), OVHotKeysDefaults::sharedHotkeyDefaults());
    EXPECT_EQ(OVHotKeysDefaults::sharedHotkeyDefaults()->defaultHotKeysList(), list);
    EXPECT_EQ(OVHotKeysDefaults::sharedHotkeyDefaults()->shortCutStringAtIndex(6),
              (*entries)[6][OVHotKeysDefaults::kShortCutStringKey].stringValue());
    EXPECT_FALSE(OVHotKeysDefaults::sharedHotkeyDefaults()->shortCutStringAtIndex(8));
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

} // namespace
