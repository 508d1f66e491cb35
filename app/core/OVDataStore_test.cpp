/*
 * Checks the store against a temporary bundle whose files the tests write themselves, and then
 * against the data files of the main bundle. The fixture covers the round trip and the ways a file
 * can fail; the last test checks the shape of the shipped profiles.
 */
#include "app/core/OVDataStore.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class OVDataStoreTest : public testing::Test {
protected:
    OVDataStoreTest() {
        (void)fnd::FileSystem::createDirectories(home.path() + "/bundle/Resources");
        store = std::make_unique<OVDataStore>(fnd::Bundle::withPath(home.path() + "/bundle"));
    }
    void writeResource(const std::string& name, const fnd::Data& bytes) {
        // A failed ASSERT leaves just this helper, not the test that called it; the test goes on
        // and fails at its own checks as well.
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.path() + "/bundle/Resources/" + name, bytes));
    }

    // Declared before `store`, so it is destroyed after the store that points into it.
    core::test::CoreTestHome home;
    std::unique_ptr<OVDataStore> store;
};

TEST_F(OVDataStoreTest, ReadsScrambledArchivesAnewOnEveryCall) {
    const fnd::Value presets = fnd::Value(fnd::Array{fnd::Value{{"PresetName", "Rock"}}});
    // playerData is the scrambling direction; the store undoes it with pauseData.
    writeResource(OVDataStore::kDefaultPresetsFile,
                  *LTQuickPlay().playerData(*fnd::KeyedArchive::archivedData(presets)));
    EXPECT_EQ(store->defaultPresets(), presets);
    EXPECT_EQ(store->defaultPresets(), store->defaultPresets());
}

TEST_F(OVDataStoreTest, MissingEmptyOrDamagedFilesGiveNothing) {
    EXPECT_TRUE(store->vendorConfig().isNull());
    // The file exists but has no bytes, so the store gets past its exists() check and must fail in
    // a later step.
    writeResource(OVDataStore::kCustomPresetsFile, {});
    EXPECT_TRUE(store->customPresets().isNull());
    // An archive that was not scrambled does not unscramble into one.
    writeResource(OVDataStore::kSiteLinksFile, *fnd::KeyedArchive::archivedData(fnd::Value{{"a", "b"}}));
    EXPECT_TRUE(store->siteLinkDictionary().isNull());
}

// The files the build writes: every default profile has a setting for every effect the effect models read.
TEST(OVDataStoreShipped, DefaultProfilesAndSiteLinks) {
    // With no bundle given, this store reads the main bundle, not the fixture's temporary one.
    const OVDataStore store;
    const fnd::Value profiles = store.defaultProfiles();
    ASSERT_EQ(profiles.size(), 5u);
    EXPECT_EQ(profiles[0]["ProfileIdentifier"], fnd::Value("Profile_01"));
    const std::set<std::string> effects = {"surroundSound", "equalizer", "gainLift", "preampGain", "autoeq",
                                           "ambience",      "fidelity",  "drc",      "spatial",    "bandAdjustment",
                                           "transcend",     "bassboost", "pitch"};
    for (size_t i = 0; i < profiles.size(); ++i) {
        std::set<std::string> found;
        const fnd::Value& settings = profiles[i]["Settings"];
        for (size_t k = 0; k < settings.size(); ++k) {
            const std::string identifier = settings[k]["SettingIdentifier"].stringValue();
            // Keeps what follows the last dot: "a.b.drc" has it at index 3, so substr(4) gives
            // "drc". Without a dot, rfind gives npos, npos + 1 wraps to 0, and the whole
            // identifier is kept.
            found.insert(identifier.substr(identifier.rfind('.') + 1));
            EXPECT_TRUE(settings[k]["SettingValues"].isDictionary()) << identifier;
            EXPECT_TRUE(settings[k]["VersionControlInfo"].isDictionary()) << identifier;
        }
        // Comparing whole sets catches a missing effect as well as an unexpected one; an effect
        // listed twice is not noticed.
        EXPECT_EQ(found, effects) << i;
        EXPECT_EQ(profiles[i]["ProfileVersion"], fnd::Value("9.0"));
    }
    EXPECT_TRUE(store.siteLinkDictionary().isDictionary());
}

} // namespace
