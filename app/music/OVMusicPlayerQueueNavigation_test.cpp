#include "app/music/OVMusicPlayerQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<fnd::Url> songs(size_t count) {
    std::vector<fnd::Url> items;
    for (size_t i = 0; i < count; ++i) {
        items.push_back(fnd::Url::fileURLWithPath("/music/" + std::to_string(i) + ".flac"));
    }
    return items;
}

TEST(MusicPlayerQueueNavigationTest, NextAndPreviousFollowTheCurrentIndexWithinTheItems) {
    struct Case {
        const char* name;
        size_t count;
        std::optional<size_t> current;
        bool canNext;
        bool canPrevious;
    };
    const Case cases[] = {
        {"empty", 0, std::nullopt, false, false},
        {"no current item", 3, std::nullopt, false, false},
        {"first of three", 3, 0, true, false},
        {"middle of three", 3, 1, true, true},
        {"last of three", 3, 2, false, true},
        {"only item", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVMusicPlayerQueue queue;
        queue.setItems(songs(c.count), c.current);
        EXPECT_EQ(queue.canPlayNext(), c.canNext);
        EXPECT_EQ(queue.canPlayPrevious(), c.canPrevious);
        EXPECT_EQ(queue.currentPlayingItem().has_value(), c.current.has_value());

        // A move happens exactly when it was possible, and never leaves the items.
        const std::optional<size_t> before = queue.currentIndex();
        EXPECT_EQ(queue.playNextItem(), c.canNext);
        EXPECT_EQ(queue.currentIndex(), c.canNext ? std::optional<size_t>(*before + 1) : before);
        queue.setItems(songs(c.count), c.current);
        EXPECT_EQ(queue.playPreviousItem(), c.canPrevious);
        EXPECT_EQ(queue.currentIndex(), c.canPrevious ? std::optional<size_t>(*before - 1) : before);
        if (const auto item = queue.currentPlayingItem()) {
            EXPECT_EQ(*item, queue.items()[*queue.currentIndex()]);
        }
    }
}

} // namespace
