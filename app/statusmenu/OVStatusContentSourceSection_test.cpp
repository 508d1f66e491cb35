/*
 * Drives the status menu with chosen capture, surround and channel values, then checks whether the
 * content-source row appears, what it says and how much height it adds. A test first sets those
 * values, then makes the menu or calls refreshLayout so that they are taken up, and reads the row
 * back through row(). The section's cached image name and description are checked beside the cell,
 * because they hold what the row shows when a later state has nothing new to say.
 */
#include "app/statusmenu/OVStatusContentSourceSection.h"

#include "app/statusmenu/OVContentSourceTableCellView.h"
#include "app/statusmenu/testsupport/EqualizerRowsFixture.h"

#include "app/controls/OVRoundCorneredLinearGradientView.h"

#include "platform/ui/TextField.h"

namespace statusmenutest {
namespace {

using Capture = OVStatusEqualizerServices::Capture;
using Surround = OVStatusEqualizerServices::Surround;

class OVStatusContentSourceSectionTest : public EqualizerRowsFixture {
protected:
    OVStatusContentSourceSection& section() { return world.view->contentSourceSection(); }
    // Renders before looking, so the caller gets the cell for the latest state. The cast gives
    // null when row 1 holds another kind of cell, so tests assert on the result before using it.
    OVContentSourceTableCellView* row() {
        world.render();
        return dynamic_cast<OVContentSourceTableCellView*>(world.cell(1));
    }
    // Audible capture of a source; 3D surround running with spatial surround available in the given mode.
    void play(uint64_t source, int64_t mode) {
        capture = Capture{4, 0.0, source};
        surround = Surround{true, true, mode};
    }
};

TEST_F(OVStatusContentSourceSectionTest, AFilmIn3DModeOnHeadphonesShowsTheSpatialHint) {
    world.makeStatusMenu();
    // Not shown: the row would be an empty band.
    auto empty = std::dynamic_pointer_cast<OVContentSourceTableCellView>(section().makeContentSourceRow(world.table()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->systemContentSourceLabel()->isHidden());
    const double normal = world.host->lastHeight();

    // Set only after the normal height was recorded, so that the difference below measures the row
    // alone.
    play(3, 0);
    headphoneOutput = true;
    world.view->refreshLayout();

    EXPECT_TRUE(world.view->shouldShowPlaybackState());
    EXPECT_EQ(world.identifiers()[1], OVContentSourceTableCellView::kIdentifier);
    EXPECT_EQ(world.host->lastHeight(), normal + 78);
    OVContentSourceTableCellView* cell = row();
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->systemContentSourceLabel()->isHidden());
    EXPECT_EQ(cell->systemContentSourceLabel()->stringValue(),
              "Spatial Surround is preferred for multi-channel audio.");
    EXPECT_EQ(section().cachedContentSourceImageName(), "Multichannel_3D_on_Headphone");
    EXPECT_EQ(cell->systemContentGradientView()->startingColor(), ui::Color::rgb(67.0 / 256, 62.0 / 256, 137.0 / 256));
    EXPECT_EQ(cell->systemContentGradientView()->endingColor(), ui::Color::rgb(142.0 / 256, 60.0 / 256, 92.0 / 256));
}

TEST_F(OVStatusContentSourceSectionTest, StereoOnSixChannelsTakesTheStoredDefaultOfPlayingOnAllSpeakers) {
    // With the key gone, the true expected at the end must have been written while the menu was
    // made or drawn.
    fnd::UserDefaults::standardUserDefaults()->removeObject(
        OVStatusContentSourceSection::kPlayStereoAs5_1In5_1DeviceKey);
    outputChannels = 6;
    play(2, 1);
    world.makeStatusMenu();

    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(row()->systemContentSourceLabel()->stringValue(), "Stereo on Multichannel speakers");
    EXPECT_EQ(section().cachedContentSourceImageName(), "Sterio_3D_off_MultiSP");
    EXPECT_EQ(
        fnd::UserDefaults::standardUserDefaults()->object(OVStatusContentSourceSection::kPlayStereoAs5_1In5_1DeviceKey),
        fnd::Value(true));
}

TEST_F(OVStatusContentSourceSectionTest, BetweenSongsTheRowKeepsWhatItSaidLast) {
    // The channel count and source match the previous test; the stored false alone turns the text
    // into "Stereo playback".
    fnd::UserDefaults::standardUserDefaults()->setBool(OVStatusContentSourceSection::kPlayStereoAs5_1In5_1DeviceKey,
                                                       false);
    outputChannels = 6;
    play(2, 1);
    world.makeStatusMenu();
    ASSERT_NE(row(), nullptr);
    ASSERT_EQ(row()->systemContentSourceLabel()->stringValue(), "Stereo playback");

    // The silence and player status from play() are left alone, so the row stays while the source
    // type no longer describes anything.
    capture->sourceType = 0;
    outputChannels = 2;
    world.view->refreshLayout();

    ASSERT_NE(row(), nullptr);
    EXPECT_FALSE(row()->systemContentSourceLabel()->isHidden());
    EXPECT_EQ(row()->systemContentSourceLabel()->stringValue(), "Stereo playback");
    EXPECT_EQ(section().cachedContentSourceDescription(), "Stereo playback");
    EXPECT_EQ(section().cachedContentSourceImageName(), "Sterio_3D_off_SP");
}

TEST_F(OVStatusContentSourceSectionTest, SilenceOrAPauseTakesTheRowAway) {
    play(3, 0);
    world.makeStatusMenu();
    ASSERT_TRUE(world.view->shouldShowPlaybackState());

    // Two of silence is enough to hide the row.
    capture->silenceDuration = 2;
    world.view->refreshLayout();
    EXPECT_FALSE(world.view->shouldShowPlaybackState());
    EXPECT_NE(world.identifiers()[1], OVContentSourceTableCellView::kIdentifier);

    // Silence goes back to 0 first, so the player status alone has to keep the row away.
    capture->silenceDuration = 0;
    capture->playerStatus = 3;
    world.view->refreshLayout();
    EXPECT_FALSE(world.view->shouldShowPlaybackState());
}

} // namespace
} // namespace statusmenutest
