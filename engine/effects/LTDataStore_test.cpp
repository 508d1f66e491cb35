/*
 * Exercises the table store and the developer test files on real files below a temporary home. The
 * first fixture builds a small bundle with Resources and Generated folders and writes scrambled
 * tables into it; one separate test reads the shipped tables through the process-wide store. The
 * second fixture places plain property lists in Music and Desktop and switches the setting on
 * where a test needs it. Both fixtures depend on the temporary home being in place before anything
 * else is set up.
 */
#include "engine/effects/LTDataStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Produces what the store expects on disk: XML property list text put through playerData, which
// the store's pauseData undoes. Both results are dereferenced unchecked, so the value must be
// encodable.
fnd::Data scrambledText(const fnd::Value& value) {
    return *LTQuickPlay().playerData(*fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml));
}

class DataStoreTest : public testing::Test {
protected:
    DataStoreTest() : store(bundleIn(home)) {}
    static std::shared_ptr<const fnd::Bundle> bundleIn(const fnd::test::TemporaryHome& home) {
        (void)fnd::FileSystem::createDirectories(home.path() + "/bundle/Resources");
        (void)fnd::FileSystem::createDirectories(home.path() + "/bundle/Generated");
        return fnd::Bundle::withPath(home.path() + "/bundle");
    }
    // ASSERT_TRUE returns only from this helper, so after a failed write the calling test goes on
    // with the failure recorded.
    void write(const std::string& relative, const fnd::Data& bytes) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.path() + "/bundle/" + relative, bytes));
    }

    // Members are built in declaration order and the store's initializer uses home, so home has to
    // stay declared before store.
    fnd::test::TemporaryHome home;
    LTDataStore store;
};

TEST_F(DataStoreTest, DefaultNamesResourcesFirstAndIndependentCopies) {
    const fnd::Value limiter{{"MinimumValue", fnd::Value{{"1", -3.0}}}};
    write("Generated/Limiter.plist", scrambledText(limiter));
    // Resources is still empty at this point, so the lookup falls through to the generated folder,
    // both for the default name and for the same name given explicitly.
    EXPECT_EQ(store.dataValuesforRenderingUnit11WithplistName(), limiter);
    EXPECT_EQ(store.dataValuesforRenderingUnit11WithplistName("Limiter.plist"), limiter);
    // A resource of the same name wins over the generated table.
    const fnd::Value patched{{"MinimumValue", fnd::Value{{"1", -6.0}}}};
    // The store keeps no parsed table, so a file written between two calls already shows in the
    // next one.
    write("Resources/Limiter.plist", scrambledText(patched));
    fnd::Value first = store.dataValuesforRenderingUnit11WithplistName();
    EXPECT_EQ(first, patched);
    // Changing the returned value must not reach later callers; the next read still gives the
    // patched table.
    first.set("MinimumValue", fnd::Value(1.0));
    EXPECT_EQ(store.dataValuesforRenderingUnit11WithplistName(), patched);
}

TEST_F(DataStoreTest, MissingUnscrambledOrDamagedTablesGiveNothing) {
    EXPECT_TRUE(store.dataValuesforRenderingUnit2WithplistName().isNull());
    EXPECT_TRUE(store.dataValuesforRenderingUnit2WithplistName("Nowhere.plist").isNull());
    // Readable text was not scrambled, so it does not unscramble into a property list.
    write("Generated/Pitch.plist", *fnd::PropertyList::encode(fnd::Value{{"a", 1.0}}, fnd::PropertyList::Format::Xml));
    EXPECT_TRUE(store.dataValuesforRenderingUnit6WithplistName().isNull());
    // This file does unscramble, but the text "<pli" is no property list, so here the parser is
    // what fails and not the unscrambling.
    write("Generated/Multiband.plist", *LTQuickPlay().playerData(fnd::Data{'<', 'p', 'l', 'i'}));
    EXPECT_TRUE(store.dataValuesforRenderingUnit8WithplistName().isNull());
    EXPECT_TRUE(store.objectFromResourceName("../outside.plist").isNull());
}

// The tables the build writes from data/ come back through the bundle and the scrambler.
TEST(DataStoreShipped, EveryTableHasTheKeysItsEffectReads) {
    // Runs on the main bundle and not on a fixture, so the built tables have to be reachable from
    // the test program.
    const LTDataStore& store = LTDataStore::dataStore();
    const fnd::Value vavid = store.dataValuesforRenderingUnit2WithplistName();
    // The list under "16" must hold one middle frequency for each of 16 bands.
    EXPECT_EQ(vavid["MidFrequency"]["16"].size(), 16u);
    EXPECT_GE(vavid["Presets"].size(), 4u);
    EXPECT_EQ(store.dataValuesforRenderingUnit8WithplistName()["MinimumValue"].size(), 19u);
    EXPECT_EQ(store.dataValuesforRenderingUnit8WithplistName()["MaximumValue"].size(), 19u);
    for (const char* key : {"5", "7", "8"}) {
        EXPECT_TRUE(store.dataValuesforRenderingUnit10WithplistName()["MaximumValues"][key].isNumber()) << key;
    }
    EXPECT_TRUE(store.dataValuesforRenderingUnit6WithplistName()["Smoothness"].isNumber());
    EXPECT_TRUE(store.dataValuesforRenderingUnit11WithplistName()["MaximumValue"]["3"].isNumber());
    EXPECT_TRUE(store.dataValuesforRenderingUnit15WithplistName().isDictionary());
    EXPECT_EQ(store.dataValuesforRenderingUnit3WithplistName()["3DChannels"].size(), 9u);
}

// Gives each test its own Music and Desktop folders and default settings, so nothing is read from
// the real user's folders.
class DeveloperFileTest : public testing::Test {
protected:
    // The home member is constructed before this body runs, so the defaults are reset with the
    // temporary home already in place. The destructor's body runs before home is destroyed and
    // resets them again, which keeps an enabled setting from carrying over into the next test.
    DeveloperFileTest() {
        fnd::UserDefaults::resetStandardUserDefaults();
        (void)fnd::FileSystem::createDirectories(home.path() + "/Music");
        (void)fnd::FileSystem::createDirectories(home.path() + "/Desktop");
    }
    ~DeveloperFileTest() override { fnd::UserDefaults::resetStandardUserDefaults(); }
    void enable() { fnd::UserDefaults::standardUserDefaults()->setBool(LTDataStore::kDeveloperTestFilesKey, true); }
    std::string music(const std::string& name) { return home.path() + "/Music/" + name; }

    fnd::test::TemporaryHome home;
};

TEST_F(DeveloperFileTest, ReadsOnlyPlainDictionariesWhileTheSettingIsOn) {
    const fnd::Value tuning{{"Gain", 30.0}, {"Name", "x"}, {"On", true}};
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(music("Test.plist"),
                                                 *fnd::PropertyList::encode(tuning, fnd::PropertyList::Format::Xml)));
    // The file is already there and valid, so only the setting being off can make this read come
    // back empty.
    EXPECT_FALSE(LTDataStore::developerTestFile("Test.plist"));
    enable();
    const std::optional<fnd::Value> read = LTDataStore::developerTestFile("Test.plist");
    ASSERT_TRUE(read);
    // 30 lies above the upper bound and becomes 12; the string and the missing key give their
    // fallbacks. These are 3 and 4, so a result shows which call it came from.
    EXPECT_DOUBLE_EQ(LTDataStore::clampedNumber(*read, "Gain", -12, 12, 0), 12);
    EXPECT_DOUBLE_EQ(LTDataStore::clampedNumber(*read, "Name", -12, 12, 3), 3);
    EXPECT_DOUBLE_EQ(LTDataStore::clampedNumber(*read, "Missing", -12, 12, 4), 4);
    EXPECT_TRUE(LTDataStore::flag(*read, "On", false));
    // The Desktop is read only when asked for.
    EXPECT_FALSE(LTDataStore::developerTestFile("Test.plist", LTDataStore::TestFileFolder::Desktop));
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.path() + "/Desktop/Test.plist",
                                                 *fnd::PropertyList::encode(tuning, fnd::PropertyList::Format::Xml)));
    EXPECT_TRUE(LTDataStore::developerTestFile("Test.plist", LTDataStore::TestFileFolder::Desktop));
}

// The setting is on throughout and the plain file at the end is accepted, so each refusal comes
// from the file or name itself.
TEST_F(DeveloperFileTest, RefusesLinksFoldersOversizedFilesAndOtherRoots) {
    enable();
    const fnd::Data dictionary = *fnd::PropertyList::encode(fnd::Value{{"a", 1.0}}, fnd::PropertyList::Format::Xml);
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.path() + "/elsewhere.plist", dictionary));
    // The link's target is a valid dictionary, which leaves the link as the only ground for
    // refusal.
    ASSERT_EQ(symlink((home.path() + "/elsewhere.plist").c_str(), music("Link.plist").c_str()), 0);
    EXPECT_FALSE(LTDataStore::developerTestFile("Link.plist"));
    EXPECT_FALSE(LTDataStore::developerTestFile("../elsewhere.plist"));
    // Opening a pipe that has no writer normally blocks a reader, so code that opened it like a
    // regular file would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(music("Pipe.plist").c_str(), 0600), 0);
    EXPECT_FALSE(LTDataStore::developerTestFile("Pipe.plist"));

    fnd::Value big = fnd::Value::dictionary();
    // The limit is 64 * 1024 = 65536 bytes, about 16.4 bytes for each of 4000 entries; the key and
    // number tags of one entry take more than that.
    for (int i = 0; big.size() < 4000; ++i) {
        big.set("key" + std::to_string(i), fnd::Value(double(i)));
    }
    const fnd::Data bigText = *fnd::PropertyList::encode(big, fnd::PropertyList::Format::Xml);
    // Confirms the premise of the check below: the text really is over the limit, so its size is
    // what gets it refused.
    ASSERT_GT(bigText.size(), LTDataStore::kDeveloperFileLimit);
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(music("Big.plist"), bigText));
    EXPECT_FALSE(LTDataStore::developerTestFile("Big.plist"));

    // An array is a valid property list, so this one parses and is turned away by the check on the
    // root.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(
        music("Array.plist"),
        *fnd::PropertyList::encode(fnd::Value(fnd::Array{fnd::Value(1.0)}), fnd::PropertyList::Format::Xml)));
    EXPECT_FALSE(LTDataStore::developerTestFile("Array.plist"));
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(music("Fine.plist"), dictionary));
    EXPECT_TRUE(LTDataStore::developerTestFile("Fine.plist"));
}

} // namespace
