/*
 * Feeds argument lists to copyPartnerLaunchArguments and compares the dictionary found in the
 * defaults with the expected one. The table covers the first edition's flags, and the calls after
 * it cover a launch without flags, a build of neither edition and the second edition. These later
 * checks build on what the table's last case left stored.
 */
#include "app/core/OVLaunchArguments.h"
#include "app/core/testsupport/CoreTestHome.h"

#include <gtest/gtest.h>

namespace {

TEST(OVLaunchArguments, PartnerFlagsGoUnderTheEditionsKey) {
    core::test::CoreTestHome home;
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    struct Case {
        std::vector<std::string> arguments;
        fnd::Value expected;
    };
    // The second case shows that "-s" right after "-u" is its value and not a flag; the third
    // shows that the last of two equal flags wins.
    const Case cases[] = {
        {{"orvo3d", "-u", "abc", "-s", "30"},
         fnd::Value{{"quillmark_pixel_id", "abc"}, {"QuillmarkDelayInterval", "30"}}},
        {{"orvo3d", "-u", "-s"}, fnd::Value{{"quillmark_pixel_id", "-s"}}},
        {{"orvo3d", "-u", "a", "-u", "b"}, fnd::Value{{"quillmark_pixel_id", "b"}}},
        // A flag without its value, or with a value that is not text, is ignored.
        {{"orvo3d", "-u", "x", "-s"}, fnd::Value{{"quillmark_pixel_id", "x"}}},
        {{"orvo3d", "-u", "\xff\xfe", "-s", "2.5"}, fnd::Value{{"QuillmarkDelayInterval", "2.5"}}},
    };
    for (const Case& c : cases) {
        // Clears the previous case's dictionary, so that a case which stores nothing cannot pass
        // on an old result.
        defaults->removeObject(OVLaunchArguments::kQuillmarkInfoKey);
        OVLaunchArguments::copyPartnerLaunchArguments(c.arguments, *defaults, true, false);
        EXPECT_EQ(defaults->object(OVLaunchArguments::kQuillmarkInfoKey), c.expected) << c.arguments.size();
    }

    // A launch without flags leaves the earlier dictionary as it was; other editions write nothing.
    OVLaunchArguments::copyPartnerLaunchArguments({"orvo3d"}, *defaults, true, false);
    // cases[4] is the last case run, so its "2.5" entry is what must still be stored. A case added
    // at the end of the table needs this index changed.
    EXPECT_EQ(defaults->object(OVLaunchArguments::kQuillmarkInfoKey), cases[4].expected);
    OVLaunchArguments::copyPartnerLaunchArguments({"orvo3d", "-rPubID", "p"}, *defaults, false, false);
    EXPECT_TRUE(defaults->object(OVLaunchArguments::kTavoliVendorInfoKey).isNull());

    OVLaunchArguments::copyPartnerLaunchArguments({"orvo3d", "-rPubID", "p", "-rXat", "x", "-rContext", "c"}, *defaults,
                                                  false, true);
    EXPECT_EQ(defaults->object(OVLaunchArguments::kTavoliVendorInfoKey),
              (fnd::Value{{"TavoliPublicId", "p"}, {"TavoliXatId", "x"}, {"TavoliContextId", "c"}}));
}

} // namespace
