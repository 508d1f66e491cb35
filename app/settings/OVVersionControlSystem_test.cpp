/*
 * Checks the lookup of default version-control records with a table of profile and setting names,
 * and with defaults that are no list at all.
 */
#include "app/settings/OVVersionControlSystem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

fnd::Value setting(const char* identifier, fnd::Value info) {
    return fnd::Value{{"SettingIdentifier", identifier}, {"VersionControlInfo", std::move(info)}};
}

TEST(OVVersionControlSystemTest, AnswersTheFirstMatchingRecordOfTheFirstMatchingProfile) {
    // Two different records, so the result shows which of several matches was taken.
    const fnd::Value v1{{"0", fnd::Value{{"CurrentVersion", "1.0"}}}};
    const fnd::Value v2{{"0", fnd::Value{{"CurrentVersion", "2.0"}}}};
    // Holds a repeated setting, a repeated profile, a record of the wrong type, a setting without
    // a record and a profile without an identifier.
    const fnd::Value profiles = fnd::Array{
        fnd::Value{
            {"ProfileIdentifier", "Profile_01"},
            {"Settings", fnd::Array{setting("com.lumentide.orvo3d.drc", v1), setting("com.lumentide.orvo3d.drc", v2),
                                    setting("com.lumentide.orvo3d.pitch", "not a dictionary"),
                                    fnd::Value{{"SettingIdentifier", "com.lumentide.orvo3d.autoeq"}}}}},
        fnd::Value{{"ProfileIdentifier", "Profile_01"},
                   {"Settings", fnd::Array{setting("com.lumentide.orvo3d.equalizer", v2)}}},
        fnd::Value{{"ProfileName", "no identifier"}},
    };
    const OVVersionControlSystem system(profiles);
    struct Case {
        const char* profile;
        const char* setting;
        std::optional<fnd::Value> expected;
    };
    // The first row must give v1, not the v2 of the second "drc". The equalizer exists only in the
    // second Profile_01, which the lookup does not reach. "profile_01" differs only in case, and
    // "Profile_09" runs through the whole list, past the entry without an identifier.
    const std::vector<Case> cases = {
        {"Profile_01", "com.lumentide.orvo3d.drc", v1},
        {"Profile_01", "com.lumentide.orvo3d.pitch", std::nullopt},
        {"Profile_01", "com.lumentide.orvo3d.autoeq", std::nullopt},
        {"Profile_01", "com.lumentide.orvo3d.equalizer", std::nullopt},
        {"profile_01", "com.lumentide.orvo3d.drc", std::nullopt},
        {"Profile_09", "com.lumentide.orvo3d.drc", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<fnd::Dictionary> info = system.defaultVersionControlInfo(c.profile, c.setting);
        EXPECT_EQ(info.has_value(), c.expected.has_value()) << c.profile << " " << c.setting;
        // Compares contents only when both sides have a record; the line above has already
        // reported a mismatch in presence.
        if (info && c.expected) {
            EXPECT_EQ(fnd::Value(*info), *c.expected) << c.profile << " " << c.setting;
        }
    }
}

TEST(OVVersionControlSystemTest, NoDefaultProfilesGiveNothing) {
    EXPECT_FALSE(OVVersionControlSystem(fnd::Value()).defaultVersionControlInfo("Profile_01", "x"));
    // A dictionary in place of the array is treated like no defaults.
    EXPECT_FALSE(OVVersionControlSystem(fnd::Value{{"a", 1}}).defaultVersionControlInfo("Profile_01", "x"));
}

} // namespace
