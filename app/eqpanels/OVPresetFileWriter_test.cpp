/*
 * Tests the exported file's content, its name and its place on disk. Each test gets its own
 * temporary home with a small table of translated names and a preset store, and writes into a
 * folder "out" that does not exist at the start. The first test stores presets and goes through
 * write, so it also covers how the current output device selects the gains. The others check
 * safeFileName directly or pass ready dictionaries to writeInfo, which needs no stored preset.
 */
#include "app/eqpanels/OVPresetFileWriter.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The two gain sets differ, so the written details show which of them was picked.
const fnd::Value kCommon{{"2", 3.0}, {"5", -2.5}};
const fnd::Value kHeadphone{{"2", -6.0}, {"29", 12.0}};

class OVPresetFileWriterTest : public testing::Test {
protected:
    void SetUp() override {
        // The factory names' English texts, so that a localised display name differs from the stored name.
        std::filesystem::create_directories(home.bundlePath() + "/Resources/en.lproj");
        // "Mine" has a translation too, so a user preset that still shows "Mine" proves that its
        // name is not looked up.
        std::ofstream(home.bundlePath() + "/Resources/en.lproj/Localizable.strings")
            << "\"Bass Booster\" = \"Bass Boost\";\n\"Mine\" = \"Not mine\";\n";
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        settings = std::make_shared<OVSettingsStore>();
        presets = settings->presetStore();
        ASSERT_TRUE(presets);
        folder = home.path() + "/out";
    }
    // The device profile is a shared object that outlives the fixture, so it is set back for
    // whichever test comes next.
    void TearDown() override { setDevice(DeviceProfile::internalSpeaker); }

    static void setDevice(DeviceProfile profile) {
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(profile);
    }
    // Inserts a raw record and returns the store's own preset for it, so that the tests export
    // what the application would.
    std::shared_ptr<OVEQPreset> stored(const std::string& identifier, const std::string& name, OVEQPresetType type,
                                       fnd::Value gainList) {
        presets->insertPresetRecord(fnd::Value{{"PresetIdentifier", identifier},
                                               {"PresetName", name},
                                               {"PresetType", static_cast<int64_t>(type)},
                                               {"PresetGainList", std::move(gainList)}});
        return presets->presetWithIdentifier(identifier);
    }
    // An unreadable file gives a marker text, which shows up in the failing comparison instead of
    // an empty result being dereferenced.
    static std::string read(const std::string& path) {
        fnd::Expected<std::string> text = fnd::FileSystem::readText(path);
        return text ? *text : std::string("<unreadable>");
    }

    // Declared first and so destroyed last, after the stores that were set up on it.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> settings;
    std::shared_ptr<OVPresetStore> presets;
    std::string folder;
};

TEST_F(OVPresetFileWriterTest, TheFileIsThePresetsTravelDictionaryForTheCurrentOutput) {
    struct Case {
        const char* what;
        std::string identifier;
        std::string name;
        OVEQPresetType type;
        fnd::Value gainList;
        std::string displayName;
        fnd::Value details;
    };
    // With the headphone as current output, the first preset has a set of its own for it. The
    // second has one only for "usbSpeaker", so the common set is expected, and the third has none,
    // so the details must be an empty object.
    const std::vector<Case> cases = {
        {"user preset: its own name, the headphone's set", "Custom-1", "Mine", OVEQPresetType::user,
         fnd::Value{{"CommonPresetValues", kCommon}, {"headphone", kHeadphone}}, "Mine", kHeadphone},
        {"imported preset: localised name, the common set", "Custom-2", "Bass Booster", OVEQPresetType::imported,
         fnd::Value{{"CommonPresetValues", kCommon}, {"usbSpeaker", kHeadphone}}, "Bass Boost", kCommon},
        {"factory preset without gains: empty details", "Preset_09", "Flat", OVEQPresetType::factory,
         fnd::Value::dictionary(), "Flat", fnd::Value::dictionary()},
    };
    // Must come before the writes, since the details depend on the output that is current when a
    // preset is exported.
    setDevice(DeviceProfile::headphone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto preset = stored(c.identifier, c.name, c.type, c.gainList);
        ASSERT_TRUE(preset);
        fnd::Expected<std::string> path = OVPresetFileWriter::write(*preset, folder);
        ASSERT_TRUE(path.ok()) << path.error().localizedDescription();
        // The file carries the stored name, not the translated one: the second case gives "Bass
        // Booster.json" although its display name is "Bass Boost".
        EXPECT_EQ(*path, folder + "/" + c.name + ".json");
        const std::string text = read(*path);
        EXPECT_NE(text.find("\n  "), std::string::npos) << "pretty-printed: " << text;
        fnd::Expected<fnd::Value> file = fnd::Json::parse(text);
        ASSERT_TRUE(file.ok()) << text;
        // Comparing whole dictionaries also fails on a member too many, not just on a wrong or
        // absent one.
        EXPECT_EQ(*file, (fnd::Value{{"PresetName", c.name},
                                     {"PresetDisplayName", c.displayName},
                                     {"PresetDetails", c.details},
                                     {"PresetIdentifier", c.identifier},
                                     {"PresetType", static_cast<int64_t>(c.type)}}));
    }
}

TEST_F(OVPresetFileWriterTest, NamesStayInTheFolderAndNeverReplaceAFile) {
    struct Case {
        const char* name;
        const char* file;
    };
    // In "../../etc/passwd" each ".." and each "/" gives one "_", which makes four before "etc"
    // and one after it. In "..hidden" the pair is replaced before leading dots are dropped, so
    // "_hidden" remains, while the single dot of ".profile" goes.
    for (const Case& c : {Case{"a/../b", "a___b"}, Case{"../../etc/passwd", "____etc_passwd"},
                          Case{"..hidden", "_hidden"}, Case{".profile", "profile"}, Case{"tab\there\x7f", "tab_here_"},
                          Case{"", "Preset"}, Case{"/", "_"}, Case{"Rock (Live)", "Rock (Live)"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVPresetFileWriter::safeFileName(c.name), c.file);
    }
    // Long names are cut on a character boundary.
    std::string longName(199, 'x');
    // Two characters of two bytes each bring the name to 203 bytes. A plain cut at 200 would split
    // the first of them, so the cut falls back to 199.
    longName += "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(OVPresetFileWriter::safeFileName(longName), std::string(199, 'x'));

    // Both dictionaries have the same name but different gains, so the contents tell whether the
    // second write touched the first file.
    const fnd::Value first{{"PresetName", "a/../b"}, {"PresetDetails", kCommon}};
    const fnd::Value second{{"PresetName", "a/../b"}, {"PresetDetails", kHeadphone}};
    fnd::Expected<std::string> one = OVPresetFileWriter::writeInfo(first, folder);
    fnd::Expected<std::string> two = OVPresetFileWriter::writeInfo(second, folder);
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_EQ(*one, folder + "/a___b.json");
    EXPECT_EQ(*two, folder + "/a___b (2).json");
    EXPECT_EQ((*fnd::Json::parse(read(*one)))["PresetDetails"], kCommon) << "the first file is kept";
    EXPECT_EQ((*fnd::Json::parse(read(*two)))["PresetDetails"], kHeadphone);
    // Only the two files, no leftovers of the writing, nothing beside the folder.
    EXPECT_EQ(*fnd::FileSystem::list(folder), (std::vector<std::string>{"a___b (2).json", "a___b.json"}));
    EXPECT_FALSE(fnd::FileSystem::exists(home.path() + "/b.json"));
}

// Omits the folder, so the desktop path has to come from the user's XDG settings, and then tries a
// folder that cannot be created.
TEST_F(OVPresetFileWriterTest, TheDesktopIsTheDefaultFolderAndFailuresAreReported) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An XDG_CONFIG_HOME set in the environment takes precedence over ~/.config, so the settings
    // file is written where it will be looked for.
    const std::string config = configHome ? configHome : home.path() + "/.config";
    std::filesystem::create_directories(config);
    // A folder not named "Desktop" shows that the path is read from this file and not assumed. It
    // is not created here, so the write has to make it.
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    fnd::Expected<std::string> path = OVPresetFileWriter::writeInfo(fnd::Value{{"PresetName", "Rock"}});
    ASSERT_TRUE(path.ok()) << path.error().localizedDescription();
    EXPECT_EQ(*path, home.path() + "/Schreibtisch/Rock.json") << "the folder is made when missing";
    // The dictionary had no "PresetDetails", so the writer must have added an empty object.
    EXPECT_EQ((*fnd::Json::parse(read(*path)))["PresetDetails"], fnd::Value::dictionary());

    // A folder that cannot be made: the caller gets the error to show.
    std::ofstream(home.path() + "/plain-file") << "x";
    // "plain-file" is a regular file, so no folder can be made below it and the write fails before
    // any temporary file exists.
    fnd::Expected<std::string> failed =
        OVPresetFileWriter::writeInfo(fnd::Value{{"PresetName", "Rock"}}, home.path() + "/plain-file/sub");
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().localizedDescription().empty());
}

} // namespace
