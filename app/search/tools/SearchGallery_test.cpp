/*
 * Checks the gallery twice: once by running the program and expecting a picture for every look,
 * once by showing the looks in this process and reading the controller's state. Both take their
 * looks from `searchLooks()`, so the program and the tests cannot drift apart in names.
 */
#include "app/search/tools/SearchLooks.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include "app/controls/OVInDeterminateCircularProgress.h"

#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's path is given by the build as `ORVO_SEARCH_GALLERY`; without it the test is
// skipped instead of failing.
TEST(SearchGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_SEARCH_GALLERY
    GTEST_SKIP() << "the search gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_SEARCH_GALLERY, ui::test::lookNames(searchtest::searchLooks()));
#endif
}

// The looks show what their names say.
TEST(SearchGalleryLooksTest, EachLookShowsItsState) {
    struct Case {
        const char* name;
        int rows;
        bool progress;
    };
    const Case cases[] = {{"Recent", 3, false},    {"RecentEmpty", 0, false},  {"Results", 3, false},
                          {"NoResult", 0, false},  {"RadioProgress", 0, true}, {"RadioStations", 2, false},
                          {"RadioLogin", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const searchtest::SearchLook& look : searchtest::searchLooks()) {
            if (look.name != c.name) {
                continue;
            }
            // A fresh world for the look, destroyed at the end of the pass, keeps searches and
            // windows from leaking into the next case. The assertion ends the test on a null
            // window, before the lines below use the controller.
            searchtest::SearchLooksWorld world;
            ASSERT_TRUE(look.show(world));
            EXPECT_EQ(world.table().numberOfRows(), c.rows);
            EXPECT_EQ(!world.search->progressIndicator->isHidden(), c.progress);
            if (look.name == "NoResult") {
                EXPECT_FALSE(world.search->noSerachResultLabel->isHidden());
            }
            if (look.name == "RecentEmpty") {
                EXPECT_FALSE(world.search->noRecentLabel->isHidden());
            }
        }
    }
}

} // namespace
