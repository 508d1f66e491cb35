#include "app/browser/OVMusicListSortMenu.h"

#include "app/controls/OVFont.h"
#include "app/media/testsupport/OVTestMedia.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::test::OVTestMedia;

class RecordingSortSource : public OVMusicColumnActionSource {
public:
    std::vector<int64_t> stored;

    int64_t sortType() override { return stored.empty() ? 0 : stored.back(); }
    void fetchPlaylists(PlaylistsCompletion) override {}
    void setSortType(int64_t sortType) override { stored.push_back(sortType); }
    void totalDuration(const OVLibraryItems&, std::function<void(std::string)>) override {}
};

class OVMusicListSortMenuTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        popUp = std::make_shared<ui::PopUpButton>(ui::Rect{0, 0, 120, 24});
        menu.emplace(popUp, ui::Action::block("sort:", [this](ui::ActionTarget*) { ++sorts; }), nullptr);
        menu->installItems();
    }
    std::vector<int> tags() const {
        std::vector<int> result;
        for (const auto& item : popUp->itemArray()) {
            result.push_back(item->tag());
        }
        return result;
    }

    std::shared_ptr<ui::PopUpButton> popUp;
    std::optional<OVMusicListSortMenu> menu;
    RecordingSortSource source;
    int sorts = 0;
};

// "Custom Order" comes first once for any collection but "All Songs", told by identifier: a playlist named
// "All Songs" keeps it, the real one loses it, and a missing collection changes nothing.
TEST_F(OVMusicListSortMenuTest, CustomOrderOnlyOutsideAllSongs) {
    struct Step {
        const char* name;
        OVLibraryItem parent;
        std::vector<int> tags;
    };
    const Step steps[] = {
        {"a playlist", OVTestMedia::make("p1", "Road Trip"), {2, 0, 1}},
        {"the playlist again", OVTestMedia::make("p1", "Road Trip"), {2, 0, 1}},
        {"no collection", nullptr, {2, 0, 1}},
        {"All Songs", OVTestMedia::make("All Songs", "All Songs"), {0, 1}},
        {"a playlist named All Songs", OVTestMedia::make("p2", "All Songs"), {2, 0, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        menu->prepareSortMenu(step.parent);
        EXPECT_EQ(tags(), step.tags);
        for (const auto& item : popUp->itemArray()) {
            ASSERT_TRUE(item->attributedTitle());
            const auto style = item->attributedTitle()->attributesAtIndex(0);
            EXPECT_EQ(style.foregroundColor, OVMusicListSortMenu::kTitleColor);
            EXPECT_EQ(style.font, OVFont::defaultLightFontWithSize(15));
        }
    }
    // The made item sorts like the others.
    popUp->chooseItemAtIndex(popUp->indexOfItemWithTag(OVMusicListSortMenu::kCustomOrder));
    EXPECT_EQ(sorts, 1);
}

// A choice stores its tag (again when it is the selected one) and shows its title; without a source or with a tag
// that is no sort type, only the title changes.
TEST_F(OVMusicListSortMenuTest, AChoiceStoresItsSortType) {
    menu->prepareSortMenu(OVTestMedia::make("p1"));
    auto dateAdded = popUp->itemAtIndex(popUp->indexOfItemWithTag(1));
    menu->applySort(*dateAdded, &source);
    menu->applySort(*dateAdded, &source);
    EXPECT_EQ(source.stored, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(popUp->selectedItem(), dateAdded);
    EXPECT_EQ(popUp->title(), OVMusicListSortMenu::kDateAddedTitle);

    auto custom = popUp->itemAtIndex(0);
    menu->applySort(*custom, nullptr);
    EXPECT_EQ(source.stored.size(), 2u);
    EXPECT_EQ(popUp->selectedItem(), custom);

    ui::PopUpButtonItem stray("Stray");
    stray.setTag(7);
    menu->applySort(stray, &source);
    EXPECT_EQ(source.stored.size(), 2u);
    EXPECT_EQ(popUp->title(), "Stray");
}

// Songs added to a sorted list make the source show it again in that order; in the playlist's own order (or with
// nothing selected) the list appends them itself.
TEST_F(OVMusicListSortMenuTest, AddedSongsResortOnlySortedLists) {
    menu->prepareSortMenu(OVTestMedia::make("p1"));
    struct Case {
        int selectedTag;
        bool resorted;
    };
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.selectedTag);
        source.stored.clear();
        popUp->selectItemWithTag(c.selectedTag);
        EXPECT_EQ(menu->itemsAdded(&source), c.resorted);
        EXPECT_EQ(source.stored, c.resorted ? std::vector<int64_t>{c.selectedTag} : std::vector<int64_t>{});
    }
    popUp->removeAllItems();
    EXPECT_FALSE(menu->itemsAdded(&source));
}

} // namespace
