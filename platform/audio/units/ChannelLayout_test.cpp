/*
 * Checks that a layout survives the trip through its flat record, that short records are refused,
 * and that channels are counted by tag, bitmap or descriptions.
 */
#include "platform/audio/units/ChannelLayout.h"

#include <gtest/gtest.h>

namespace au {
namespace {

TEST(ChannelLayout, TravelsAsTheFlatRecord) {
    ChannelLayout layout = ChannelLayout::fromLabels(
        {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen, kChannelLabelLeftSurround,
         kChannelLabelRightSurround, kChannelLabelLeftSideSurround, kChannelLabelRightSideSurround});
    // Non-zero coordinates make the equality check below cover the floats as well as the labels.
    layout.descriptions()[2].coordinates = {1.5f, -2.0f, 0.0f};
    const auto bytes = layout.toBytes();
    ASSERT_EQ(bytes.size(), 12u + 20u * 8u);
    const auto back = ChannelLayout::fromBytes(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, layout);
    EXPECT_EQ(back->indexOfLabel(kChannelLabelRightSideSurround), 7);
    EXPECT_EQ(back->indexOfLabel(kChannelLabelMono), -1);

    // One byte short leaves 159 bytes after the header, room for 7 descriptions and not the 8 the
    // record claims; 8 bytes cannot hold the header at all.
    EXPECT_FALSE(ChannelLayout::fromBytes(bytes.data(), uint32_t(bytes.size() - 1)));
    EXPECT_FALSE(ChannelLayout::fromBytes(bytes.data(), 8));
}

TEST(ChannelLayout, CountsChannelsByTagBitmapOrDescriptions) {
    EXPECT_EQ(ChannelLayout(kChannelLayoutTagStereo).channelCount(), 2u);
    EXPECT_EQ(ChannelLayout(kChannelLayoutTagMPEG_5_1_D).channelCount(), 6u);
    ChannelLayout bitmap(kChannelLayoutTagUseChannelBitmap);
    bitmap.setBitmap(0b1011);
    EXPECT_EQ(bitmap.channelCount(), 3u);
    EXPECT_EQ(ChannelLayout::fromLabels({1, 2, 3}).channelCount(), 3u);
}

} // namespace
} // namespace au
