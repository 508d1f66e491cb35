#include "app/search/tools/SearchLooks.h"

#include "app/controls/OVInDeterminateCircularProgress.h"

#include "platform/foundation/Process.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(SearchGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_SEARCH_GALLERY
    GTEST_SKIP() << "the search gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-search-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_SEARCH_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const searchtest::SearchLook& look : searchtest::searchLooks()) {
        const std::filesystem::path png = folder / (look.name + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

// The looks show what their names say.
TEST(SearchGalleryLooksTest, EachLookShowsItsState) {
    struct Case {
        const char* name;
        int rows;
        bool progress;
    };
    const Case cases[] = {{"Recent", 3, false},  {"RecentEmpty", 0, false},   {"Results", 3, false},
                          {"NoResult", 0, false}, {"RadioProgress", 0, true}, {"RadioStations", 2, false},
                          {"RadioLogin", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const searchtest::SearchLook& look : searchtest::searchLooks()) {
            if (look.name != c.name) {
                continue;
            }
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
