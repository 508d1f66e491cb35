/*
 * Holds the gallery program against the names in the list of looks, then shows the up-next looks
 * in this process and reads their table rows back, so a wrong row count or row state fails without
 * anyone looking at a picture.
 */
#include "app/musicviews/tools/MusicPlayerLooks.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MusicPlayerGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_MUSICPLAYER_GALLERY
    GTEST_SKIP() << "the music player's gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_MUSICPLAYER_GALLERY,
                                          ui::test::lookNames(musicviewstest::musicPlayerLooks()));
#endif
}

// The up-next looks show what their names say: the rows of each list and the row states.
TEST(MusicPlayerGalleryLooksTest, TheUpNextLooksShowTheirRows) {
    struct Case {
        const char* name;
        int rows;
    };
    // A list with songs adds one row beyond them: 4 songs in one list give 5 rows, and 2 and 3
    // songs in both give 2 + 3 + 2 = 7.
    for (const Case& c : {Case{"UpNextEmpty", 0}, Case{"UpNextOneList", 5}, Case{"UpNextBothLists", 7},
                          Case{"UpNextSelected", 7}, Case{"UpNextHovered", 7}}) {
        SCOPED_TRACE(c.name);
        for (const musicviewstest::MusicPlayerLook& look : musicviewstest::musicPlayerLooks()) {
            if (look.name != c.name) {
                continue;
            }
            musicviewstest::MusicPlayerLooksWorld world;
            // Showing has to come first: `world.table()` reads the panel that the look creates.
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
