/*
 * Checks the song list header by handing it contents and reading its views back. The action source
 * is a fake that holds each request for a total, so a test chooses when and in which order the
 * answers arrive. The library fake only says whether the collection can be edited. Between them
 * the tests cover the controls' visibility and layout, late or orphaned totals, and the names that
 * a refresh sets.
 */
#include "app/browser/OVMusicListHeader.h"

#include "app/controls/OVFont.h"
#include "app/media/testsupport/OVTestMedia.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using media::test::OVTestMedia;

// Stores the completions unanswered. Calling totals[i] later plays a slow answer, and the size of
// the list tells how many requests were made.
class FakeActionSource : public OVMusicColumnActionSource {
public:
    int64_t sort = 0;
    std::vector<std::function<void(std::string)>> totals;

    int64_t sortType() override { return sort; }
    void fetchPlaylists(PlaylistsCompletion) override {}
    void setSortType(int64_t sortType) override { sort = sortType; }
    void totalDuration(const OVLibraryItems&, std::function<void(std::string)> completion) override {
        totals.push_back(std::move(completion));
    }
};

// Overrides the one question the header asks of the library.
class FakeLibraryAction : public OVMusicLocalLibraryAction {
public:
    bool editable = true;
    bool canEditSelectedCollection() override { return editable; }
};

class OVMusicListHeaderTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Made without a target, since no button is pressed in these tests.
        header = OVMusicListHeader::make(600, nullptr);
        // The header adds no menu items of its own, so both tags that the tests select have to be
        // supplied here.
        header->sortPopUp->addItemWithTitle("Name")->setTag(0);
        header->sortPopUp->addItemWithTitle("Date Added")->setTag(1);
        header->setupView();
    }
    static OVLibraryItems songs(size_t count) {
        OVLibraryItems items;
        for (size_t i = 0; i < count; ++i) {
            items.push_back(OVTestMedia::make("song" + std::to_string(i)));
        }
        return items;
    }
    // The result points at the given list and at the fixture's fakes, so the list has to live
    // until the update has returned.
    OVMusicListHeader::Contents contents(const OVLibraryItems& items) {
        return {playlist, OVMusicDataStoreType::OVMusicDataStoreTypeLocal, &items, &source, &library};
    }

    std::shared_ptr<OVMusicListHeader> header;
    FakeActionSource source;
    FakeLibraryAction library;
    OVLibraryItem playlist = OVTestMedia::make("p1", "Road Trip");
};

// The count, separator and controls by the list's contents and whether the collection can be edited: Play All only
// over songs, the sort pop-up only over songs of an editable collection (on the source's order, else back on its
// first item), the Songs button only for an editable one, moved over the pop-up's place while that is hidden.
TEST_F(OVMusicListHeaderTest, CountAndControlsFollowTheCollection) {
    struct Case {
        const char* name;
        size_t songs;
        bool withLibrary;
        bool editable;
        const char* count;
        const char* separator;
        bool playAllShown;
        bool addSongsShown;
        bool sortShown;
        int selectedTag;
        double trailing;
    };
    // The last three columns belong together: a shown pop-up has the source's tag 1 and a gap of
    // 20, a hidden one tag 0 and -100. The last row leaves editable true, so that only the missing
    // delegate can account for the hidden controls.
    const Case cases[] = {
        {"an empty playlist", 0, true, true, "", "", false, true, false, 0, -100},
        {"a playlist of 12", 12, true, true, "12 Songs", ",", true, true, true, 1, 20},
        {"a smart list of 12", 12, true, false, "12 Songs", ",", true, false, false, 0, -100},
        {"an empty smart list", 0, true, false, "", "", false, false, false, 0, -100},
        {"no library delegate", 3, false, true, "3 Songs", ",", true, false, false, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on tag 1, so a fall back to tag 0 can be seen as the update's own
        // doing.
        header->sortPopUp->selectItemWithTag(1);
        source.sort = 1;
        library.editable = c.editable;
        const OVLibraryItems items = songs(c.songs);
        auto shown = contents(items);
        if (!c.withLibrary) {
            shown.libraryActionDelegate = nullptr;
        }
        header->updateHeader(shown);
        EXPECT_EQ(header->collectionName->stringValue(), "Road Trip");
        EXPECT_EQ(header->numberOfSongs->stringValue(), c.count);
        EXPECT_EQ(header->songsSeprator->stringValue(), c.separator);
        EXPECT_EQ(!header->playAll->isHidden(), c.playAllShown);
        EXPECT_EQ(!header->addSongs->isHidden(), c.addSongsShown);
        EXPECT_EQ(!header->sortPopUp->isHidden(), c.sortShown);
        EXPECT_EQ(header->sortPopUp->selectedItem()->tag(), c.selectedTag);
        EXPECT_EQ(header->addSongsTrailingConstraint->constant(), c.trailing);
        // Laid out, the Songs button ends beside the pop-up, or inside its place while it is hidden.
        header->playListHeader->layoutSubtreeIfNeeded();
        // At width 600 the pop-up's left edge is 460. With the pop-up shown the button ends at
        // 440, and 460 - 440 = 20; with it hidden the button ends at 560, and 460 - 560 = -100.
        EXPECT_DOUBLE_EQ(header->sortPopUp->frame().minX() - header->addSongs->frame().maxX(), c.trailing);
        EXPECT_LE(header->sortPopUp->frame().maxX(), 600);
        if (c.songs == 0) {
            EXPECT_EQ(header->duration->stringValue(), "");
        }
    }
}

// The total arrives later; only the answer for what the header shows now is painted, in the labels' style.
TEST_F(OVMusicListHeaderTest, OnlyTheLatestTotalIsShown) {
    const OVLibraryItems twelve = songs(12);
    const OVLibraryItems three = songs(3);
    // Two updates without an answer between them leave two totals open: index 0 for twelve songs,
    // index 1 for three.
    header->updateHeader(contents(twelve));
    header->updateHeader(contents(three));
    ASSERT_EQ(source.totals.size(), 2u);
    // Answered in reverse, so the outdated total comes last and would overwrite the right one if
    // the header did not compare requests.
    source.totals[1]("0 min 59 sec");
    source.totals[0]("1 hr 2 min 5 sec");
    EXPECT_EQ(header->duration->stringValue(), "0 min 59 sec");
    // The style is read from the delivered text, which shows that the label was restyled after its
    // plain text was set.
    const auto style = header->duration->attributedStringValue().attributesAtIndex(0);
    EXPECT_EQ(style.font, OVFont::defaultLightFontWithSize(15));
    EXPECT_EQ(style.foregroundColor, OVMusicListHeader::kWhite.withAlphaComponent(0.4));

    // clearHeader has to outdate an open request just as a new update does, or the total would
    // appear in an emptied header.
    header->updateHeader(contents(twelve));
    header->clearHeader();
    source.totals.back()("1 hr 2 min 5 sec");
    EXPECT_EQ(header->duration->stringValue(), "");
    EXPECT_EQ(header->collectionName->stringValue(), "");
    EXPECT_TRUE(header->sortPopUp->isHidden());
    EXPECT_TRUE(header->addSongs->isHidden());
    EXPECT_TRUE(header->playAll->isHidden());

    header->updateHeader(contents(twelve));
    // Drops the owning pointer while a total is open; the completion holds only a weak reference
    // and must not keep the header alive or touch it.
    header.reset();
    source.totals.back()("1 hr 2 min 5 sec"); // the header is gone: nothing happens

    // Without an action source nothing is asked and the last total stays.
    header = OVMusicListHeader::make(600, nullptr);
    // Set by hand to play a total left from earlier contents.
    header->duration->setStringValue("4 min 0 sec");
    auto noSource = contents(twelve);
    noSource.actionSource = nullptr;
    // Counted before the update, because the requests of the earlier steps are still in the list.
    const size_t asked = source.totals.size();
    header->updateHeader(noSource);
    EXPECT_EQ(source.totals.size(), asked);
    EXPECT_EQ(header->duration->stringValue(), "4 min 0 sec");
    EXPECT_EQ(header->numberOfSongs->stringValue(), "12 Songs");
}

// The browser's refresh names the source and the collection only when it passes an item.
TEST_F(OVMusicListHeaderTest, RefreshNamesTheSource) {
    const OVLibraryItems items = songs(12);
    struct Case {
        const char* name;
        std::optional<OVMusicDataStoreType> type;
        bool itemPassed;
        const char* title;
        const char* collection;
    };
    // The "Music" title needs a system whose version code is above 1014, say 1015. The last row
    // leaves the type unset, which counts as not the Music library.
    const Case cases[] = {
        {"local, with an item", OVMusicDataStoreType::OVMusicDataStoreTypeLocal, true, "Playlists", "Road Trip"},
        {"Music library", OVMusicDataStoreType::OVMusicDataStoreTypeITunes, true, "Music", "Road Trip"},
        {"no source, no item", std::nullopt, false, "Playlists", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = contents(items);
        shown.sourceType = c.type;
        // The contents carry the playlist in every case, so an empty collection name can come only
        // from the missing item.
        header->refreshHeader(shown, c.itemPassed ? playlist : nullptr);
        EXPECT_EQ(header->sourceTitle->stringValue(), c.title);
        EXPECT_EQ(header->collectionName->stringValue(), c.collection);
        EXPECT_EQ(header->numberOfSongs->stringValue(), "12 Songs");
        // Setting the title replaces its text, so the colour shows that the refresh styled the
        // label again afterwards.
        EXPECT_EQ(header->sourceTitle->attributedStringValue().attributesAtIndex(0).foregroundColor,
                  OVMusicListHeader::kSourceTitleColor);
    }
}

} // namespace
