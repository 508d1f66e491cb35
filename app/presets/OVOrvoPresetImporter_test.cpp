/*
 * Runs the importer end to end: the helpers build a profile tree in the stored layout, the fixture
 * archives it into a temporary home, and the tests compare the presets that come back. They cover
 * the choice of profile and type, the fallback to the user defaults, and files that must count as
 * absent.
 */
#include "app/presets/OVOrvoPresetImporter.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null type leaves the "PresetType" key out altogether, which is how an untyped entry is made.
fnd::Value preset(const char* name, fnd::Value type) {
    fnd::Value entry{{"PresetName", name}, {"PresetDetails", fnd::Array{1.5, -2.0}}, {"Extra", "kept"}};
    if (!type.isNull()) {
        entry.set("PresetType", std::move(type));
    }
    return entry;
}

fnd::Value profilesInfo(fnd::Array profiles) {
    return fnd::Value{{"ProfilesInfo", fnd::Value{{"LiveStreamProfiles", std::move(profiles)}}}};
}

fnd::Value profile(fnd::Array presets) {
    return fnd::Value{{"EqualizerUnit", std::move(presets)}};
}

// A missing list and an empty one both give no names here, so a test that must tell them apart
// looks at the optional itself.
std::vector<std::string> names(const std::optional<fnd::Array>& presets) {
    std::vector<std::string> list;
    for (const fnd::Value& entry : presets.value_or(fnd::Array{})) {
        list.push_back(entry["PresetName"].stringValue());
    }
    return list;
}

class OVOrvoPresetImporterTest : public testing::Test {
protected:
    void writeArchive(const fnd::Value& root) { writeBytes(*fnd::KeyedArchive::archivedData(root)); }
    // ASSERT_TRUE needs a function returning void, and its failure leaves this helper, not the
    // test that called it.
    void writeBytes(const fnd::Data& bytes) { ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, bytes)); }

    // Must stay declared before path, whose initialiser calls home.path(): members are initialised
    // in the order of declaration.
    settings::test::TemporaryHome home;
    std::string path = home.path() + "/DefaultProfile.orvoProfile";
};

TEST_F(OVOrvoPresetImporterTest, OnlyTheLastProfilesPresetsAreSortedByType) {
    // "Old custom" has a matching type but sits in the first of two profiles, so it must not
    // appear in the results.
    writeArchive(profilesInfo({profile({preset("Old custom", 1)}),
                               profile({preset("Rock", 0), preset("Mine", 1), preset("Untyped", nullptr),
                                        preset("Texted", "1"), preset("Other", 7), preset("Second", 1)})}));
    const OVOrvoPresetImporter importer(path);

    // "Texted" carries its type as the text "1" and still counts as custom.
    EXPECT_EQ(names(importer.importPresetsWithType(1)), (std::vector<std::string>{"Mine", "Texted", "Second"}));
    EXPECT_EQ(names(importer.importPresetsWithType(0)), (std::vector<std::string>{"Rock", "Untyped"}));
    // "Other" with type 7 is in neither filtered list (3 and 2 entries) but brings the whole list
    // to 6.
    EXPECT_EQ(importer.importPresetsWithType(2)->size(), 6u);
    EXPECT_FALSE(importer.importPresetsWithType(3));
    EXPECT_FALSE(importer.importPresetsWithType(-1));
    // Entries travel whole, keys this reader does not know included.
    EXPECT_EQ(importer.importPresetsWithType(1)->front(), preset("Mine", 1));
}

TEST_F(OVOrvoPresetImporterTest, WithoutAFileTheDefaultsStandIn) {
    const OVOrvoPresetImporter importer(path);
    // With neither source present, the filtered kinds give an empty list and the whole list is
    // absent.
    EXPECT_EQ(importer.importPresetsWithType(1), fnd::Array{});
    EXPECT_EQ(importer.importPresetsWithType(0), fnd::Array{});
    EXPECT_FALSE(importer.importPresetsWithType(2));

    // The value is stored without its outer dictionary, since "ProfilesInfo" is itself the
    // defaults key.
    fnd::UserDefaults::standardUserDefaults()->setObject(
        "ProfilesInfo", profilesInfo({profile({preset("From defaults", 1)})})["ProfilesInfo"]);
    // The importer that found nothing above now finds the preset, which shows that it keeps no
    // earlier result.
    EXPECT_EQ(names(importer.importPresetsWithType(1)), std::vector<std::string>{"From defaults"});
}

TEST_F(OVOrvoPresetImporterTest, HostileOrBrokenFilesReadAsNoFile) {
    // The defaults hold something, so "no file" shows as their presets.
    fnd::UserDefaults::standardUserDefaults()->setObject(
        "ProfilesInfo", profilesInfo({profile({preset("From defaults", 1)})})["ProfilesInfo"]);
    const std::vector<std::string> fallback{"From defaults"};
    const fnd::Value good = profilesInfo({profile({preset("From file", 1)})});

    // A class no plain value has: the archive of a good file with its dictionaries renamed.
    fnd::Value plist = *fnd::PropertyList::decode(*fnd::KeyedArchive::archivedData(good));
    // Class descriptions are entries of the archive's "$objects" table, so the rest of the archive
    // stays as it was written.
    for (fnd::Value& object : *plist.asDictionary()->at("$objects").asArray()) {
        if (object["$classname"].stringValue() == "NSDictionary") {
            object.set("$classname", "LTRemoteCommand");
            object.set("$classes", fnd::Array{"LTRemoteCommand", "NSObject"});
        }
    }
    writeBytes(*fnd::PropertyList::encode(plist, fnd::PropertyList::Format::Binary));
    EXPECT_EQ(names(OVOrvoPresetImporter(path).importPresetsWithType(1)), fallback) << "unregistered class";

    // Wraps a text in the given number of arrays, one level each.
    auto nested = [](int levels) {
        fnd::Value value = "deep";
        for (int i = 0; i < levels; ++i) {
            value = fnd::Array{std::move(value)};
        }
        return value;
    };
    fnd::Value tooDeep = good;
    // "Nested" sits at depth 2, so 33 arrays put the text at depth 35, past the limit of 32.
    tooDeep.asDictionary()->at("ProfilesInfo").set("Nested", nested(OVOrvoPresetImporter::kMaximumDepth + 1));
    writeArchive(tooDeep);
    EXPECT_EQ(names(OVOrvoPresetImporter(path).importPresetsWithType(1)), fallback) << "deep nesting";

    fnd::Value oversized = good;
    // The padding alone fills the size limit, so the archive around it pushes the file over.
    const std::string padding(OVOrvoPresetImporter::kMaximumFileSize, 'x');
    oversized.set("Padding", fnd::Value::data(padding.data(), padding.size()));
    writeArchive(oversized);
    EXPECT_EQ(names(OVOrvoPresetImporter(path).importPresetsWithType(1)), fallback) << "oversized";

    // These eight bytes are the header of a binary property list with nothing after it.
    writeBytes(fnd::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    EXPECT_EQ(names(OVOrvoPresetImporter(path).importPresetsWithType(1)), fallback) << "truncated";

    ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, std::string_view("not an archive")));
    EXPECT_EQ(names(OVOrvoPresetImporter(path).importPresetsWithType(1)), fallback) << "not an archive";

    // The same file within the bounds is read.
    writeArchive(good);
    EXPECT_EQ(names(OVOrvoPresetImporter(path).importPresetsWithType(1)), std::vector<std::string>{"From file"});
}

} // namespace
