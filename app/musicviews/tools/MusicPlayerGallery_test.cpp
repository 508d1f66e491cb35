#include "app/musicviews/tools/MusicPlayerLooks.h"

#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(MusicPlayerGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_MUSICPLAYER_GALLERY
    GTEST_SKIP() << "the music player's gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-musicplayer-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_MUSICPLAYER_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const musicviewstest::MusicPlayerLook& look : musicviewstest::musicPlayerLooks()) {
        const std::filesystem::path png = folder / (look.name + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

// The up-next looks show what their names say: the rows of each list and the row states.
TEST(MusicPlayerGalleryLooksTest, TheUpNextLooksShowTheirRows) {
    struct Case {
        const char* name;
        int rows;
    };
    for (const Case& c : {Case{"UpNextEmpty", 0}, Case{"UpNextOneList", 5}, Case{"UpNextBothLists", 7},
                          Case{"UpNextSelected", 7}, Case{"UpNextHovered", 7}}) {
        SCOPED_TRACE(c.name);
        for (const musicviewstest::MusicPlayerLook& look : musicviewstest::musicPlayerLooks()) {
            if (look.name != c.name) {
                continue;
            }
            musicviewstest::MusicPlayerLooksWorld world;
            ASSERT_TRUE(look.show(world));
            EXPECT_EQ(world.table().numberOfRows(), c.rows);
            if (look.name == "UpNextSelected") {
                auto* row = dynamic_cast<OVMusicQueueCell*>(world.table().viewAtColumn(0, 2, false));
                ASSERT_TRUE(row);
                EXPECT_EQ(row->state, OVRowViewState::ovRowViewStateActive);
            }
            if (look.name == "UpNextHovered") {
                auto* row = dynamic_cast<OVMusicQueueCell*>(world.table().viewAtColumn(0, 4, false));
                ASSERT_TRUE(row);
                EXPECT_FALSE(row->removeButton->isHidden());
            }
        }
    }
}

} // namespace
