/*
 * Plays the user against the search controller: text goes in through the field, tabs and buttons
 * are called as actions, and a fake world records the requests that come out. A test answers a
 * recorded request by its index whenever it likes, so late and overtaken answers can be staged
 * exactly. Delays pass only as the test advances its clock. World settings and stored history go
 * in before the controller is shown, since its first tab and first list follow from them.
 */
#include "app/search/OVSearchController.h"

#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVTextButton.h"
#include "app/media/OVRecentSearchHolder.h"
#include "app/media/OVStoreFetchRequest.h"
#include "app/radio/Radio.h"
#include "app/search/testsupport/SearchControllerTest.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using search::test::FakeSong;
using search::test::SearchControllerTest;
using search::test::SearchWorld;

// Turns the mixed rows into comparable text. The "recent:" prefix keeps a recent search from
// passing for a result of the same name. Whatever is not a string must be a store item, otherwise
// std::get throws and the test fails.
std::vector<std::string> rowNames(const OVSearchController& controller) {
    std::vector<std::string> names;
    for (const auto& row : controller.dataContents()) {
        if (const auto* text = std::get_if<std::string>(&row)) {
            names.push_back("recent:" + *text);
        } else {
            names.push_back(std::get<std::shared_ptr<OVDataStoreItem>>(row)->name());
        }
    }
    return names;
}

class OVSearchControllerTest : public SearchControllerTest {
protected:
    // The source has to be set before show(), because the first tab is chosen from it.
    OVSearchController& showRadio() {
        world_.sourceType = 3;
        return show();
    }
};

// ---- Set-up and tabs.

TEST_F(OVSearchControllerTest, TheFirstTabFollowsThePlayersSource) {
    struct Case {
        int16_t source;
        OVSearchTab tab;
    };
    // Source 3 alone leads to the radio tab here; 0 and 4 both give the library, which makes that
    // tab the fallback and not the match of one value.
    for (const Case& c : {Case{3, OVSearchTab::radio}, Case{0, OVSearchTab::library}, Case{4, OVSearchTab::library}}) {
        world_.sourceType = c.source;
        EXPECT_EQ(show().activeTab(), c.tab) << c.source;
        EXPECT_TRUE(controller_->hasRecentSearchMode());
    }
}

// ---- The radio search.

TEST_F(OVSearchControllerTest, FourQuickKeystrokesSendOneCatalogueSearchHalfASecondAfterTheLast) {
    // Keystrokes fall at 0, 0.1, 0.2 and 0.3, and the loop ends at 0.4. The next steps reach 0.49
    // and 0.51 seconds after the last keystroke, so the search must start between them. A delay
    // counted from the first keystroke would already have fired at 0.5.
    OVSearchController& search = showRadio();
    for (const char* text : {"j", "ja", "jaz", "jazz"}) {
        type(text);
        clock_->advance(0.1);
    }
    EXPECT_TRUE(world_.radioSearches.empty());
    clock_->advance(0.39);
    EXPECT_TRUE(world_.radioSearches.empty());
    clock_->advance(0.02);
    ASSERT_EQ(world_.radioSearches.size(), 1u);
    EXPECT_EQ(world_.radioSearches[0].text, "jazz");
    EXPECT_TRUE(search.searchRequest());
    EXPECT_FALSE(search.progressIndicator->isHidden());

    // A new keystroke cancels the request still out; its late answer changes nothing.
    type("jazzy");
    // The cancellation comes with the keystroke itself, before the half second for the new text
    // has passed.
    ASSERT_EQ(world_.cancelledRadio.size(), 1u);
    EXPECT_EQ(world_.cancelledRadio[0], world_.radioSearches[0].handle);
    // Answers the cancelled request all the same, as if its result had already been on the way.
    // The controller must drop it on its own account.
    SearchWorld::answer(world_.radioSearches, 0, SearchWorld::Items{search::test::makeStation("r/1", "Jazz One")});
    EXPECT_TRUE(search.dataContents().empty());
    clock_->advance(0.5);
    ASSERT_EQ(world_.radioSearches.size(), 2u);
    SearchWorld::answer(world_.radioSearches, 1, SearchWorld::Items{search::test::makeStation("r/2", "Jazzy Two")});
    EXPECT_EQ(rowNames(search), std::vector<std::string>{"Jazzy Two"});
    EXPECT_TRUE(search.progressIndicator->isHidden());
}

// An empty list, a failure and a missing connection all end alike on the radio tab. The library
// tab differs: there a search without results does show the label.
TEST_F(OVSearchControllerTest, AnEmptyFailedOrOfflineRadioAnswerLeavesAnEmptyListWithoutTheNoResultLabel) {
    struct Case {
        const char* name;
        bool offline;
        std::optional<SearchWorld::Items> answer;
    };
    for (const Case& c : {Case{"empty", false, SearchWorld::Items{}}, Case{"failed", false, std::nullopt},
                          Case{"offline", true, std::nullopt}}) {
        // A fresh world empties the recorded searches, so index 0 below is this case's own search.
        // The offline flag is set after the reset, which would otherwise wipe it.
        world_ = SearchWorld{};
        world_.offline = c.offline;
        OVSearchController& search = showRadio();
        type("rock");
        clock_->advance(0.5);
        // Nothing is answered by hand when offline; the search has to finish by itself, or the
        // spinner and request checks below fail.
        if (!c.offline) {
            SearchWorld::answer(world_.radioSearches, 0, c.answer);
        }
        EXPECT_TRUE(search.dataContents().empty()) << c.name;
        EXPECT_TRUE(search.noSerachResultLabel->isHidden()) << c.name;
        EXPECT_TRUE(search.progressIndicator->isHidden()) << c.name;
        EXPECT_FALSE(search.searchRequest()) << c.name;
    }
}

// Covers both moments of leaving the radio tab: while the search is still waiting for its half
// second, when nothing may be sent, and after it was sent, when its handle must be cancelled.
TEST_F(OVSearchControllerTest, SwitchingToTheLibraryCancelsTheRadioSearchAndDropsItsAnswer) {
    OVSearchController& search = showRadio();
    type("news");
    search.librarySearchAction(nullptr);
    clock_->advance(1);
    EXPECT_TRUE(world_.radioSearches.empty()) << "the scheduled search was cancelled";

    // The text is still in the field, so coming back to the radio tab schedules its search again
    // without a keystroke.
    search.radioSearchAction(nullptr);
    clock_->advance(0.5);
    ASSERT_EQ(world_.radioSearches.size(), 1u);
    search.librarySearchAction(nullptr);
    ASSERT_EQ(world_.cancelledRadio.size(), 1u);
    SearchWorld::answer(world_.radioSearches, 0, SearchWorld::Items{search::test::makeStation("r/1", "News")});
    EXPECT_EQ(search.activeTab(), OVSearchTab::library);
    EXPECT_TRUE(search.progressIndicator->isHidden());
    // No library search is answered in this test, so a row that is not a recent search could only
    // be the late station.
    for (const auto& row : search.dataContents()) {
        EXPECT_TRUE(std::holds_alternative<std::string>(row)) << "no station reached the library tab";
    }
}

TEST_F(OVSearchControllerTest, SignedOutTheRadioTabShowsOnlyTheLoginRowAndSearchesNothing) {
    world_.signedIn = false;
    // Gives the tab some history to show. If the login row were added to it instead of replacing
    // it, the table would have two rows.
    OVRecentSearchHolder().addRadioSearch("old");
    OVSearchController& search = showRadio();
    type("jazz");
    clock_->advance(1);
    EXPECT_TRUE(world_.radioSearches.empty());
    EXPECT_FALSE(search.isRadioSearchScheduled());
    EXPECT_EQ(table().numberOfRows(), 1);
    EXPECT_FALSE(search.hasRecentSearchMode());
}

// ---- The library search.

TEST_F(OVSearchControllerTest, LibraryResultsListTheMusicLibrarysSongsFirstThenTheStoredItems) {
    OVSearchController& search = show();
    type("b");
    // The library search leaves with the keystroke: the clock is not advanced here, unlike in the
    // radio tests.
    ASSERT_EQ(world_.librarySearches.size(), 1u);
    EXPECT_TRUE(world_.storeSearches.empty()) << "the store is asked once the Music library has answered";
    SearchWorld::answer(world_.librarySearches, 0,
                        SearchWorld::Items{FakeSong::make("10", "Blue", OVMusicDataStoreType::OVMusicDataStoreTypeITunes)});
    ASSERT_EQ(world_.storeSearches.size(), 1u);
    EXPECT_EQ(world_.storeSearches[0].text, "b");
    SearchWorld::answer(world_.storeSearches, 0, SearchWorld::Items{FakeSong::make("1", "Bolero"), FakeSong::make("2", "Ebb")});
    EXPECT_EQ(rowNames(search), (std::vector<std::string>{"Blue", "Bolero", "Ebb"}));
    EXPECT_FALSE(search.hasRecentSearchMode());
    EXPECT_TRUE(search.noSerachResultLabel->isHidden());

    type("bx");
    // A failed first step does not end the search. The store is still asked, and only when it has
    // failed too is the list empty and the label shown.
    SearchWorld::answer(world_.librarySearches, 1, std::nullopt);
    SearchWorld::answer(world_.storeSearches, 1, std::nullopt);
    EXPECT_TRUE(search.dataContents().empty());
    EXPECT_FALSE(search.noSerachResultLabel->isHidden());
}

// A library answer overtaken by a newer keystroke or a tab switch never replaces the list, and the store's step of
// an overtaken search is cancelled or never started.
TEST_F(OVSearchControllerTest, AnOvertakenLibraryAnswerIsDropped) {
    OVSearchController& search = show();
    type("a");
    type("ab");
    // The answer for "a" arrives after "ab" was typed. It must not start a store search, which
    // would bring in results for the old text.
    SearchWorld::answer(world_.librarySearches, 0, SearchWorld::Items{FakeSong::make("1", "A")});
    EXPECT_TRUE(world_.storeSearches.empty());
    SearchWorld::answer(world_.librarySearches, 1, SearchWorld::Items{FakeSong::make("2", "Ab")});
    ASSERT_EQ(world_.storeSearches.size(), 1u);

    // The store's step is out when the user moves to the radio tab.
    search.radioSearchAction(nullptr);
    EXPECT_TRUE(world_.storeSearches[0].request->isCancelled());
    SearchWorld::answer(world_.storeSearches, 0, SearchWorld::Items{});
    EXPECT_EQ(search.activeTab(), OVSearchTab::radio);
    EXPECT_TRUE(search.dataContents().empty());

    // And one still at its first step.
    search.librarySearchAction(nullptr);
    type("abc");
    search.radioSearchAction(nullptr);
    // The first step hands out no request to cancel, so the controller can only recognise the
    // answer as outdated when it arrives. The count staying at 1 shows that no store search
    // followed.
    SearchWorld::answer(world_.librarySearches, 2, SearchWorld::Items{FakeSong::make("3", "Abc")});
    EXPECT_EQ(world_.storeSearches.size(), 1u);
    EXPECT_TRUE(search.dataContents().empty());
}

TEST_F(OVSearchControllerTest, DeletingTheTextKeepsTheListAndTheCancelButtonShowsTheRecentSearches) {
    OVRecentSearchHolder().addSearch("earlier");
    OVSearchController& search = show();
    type("b");
    SearchWorld::answer(world_.librarySearches, 0, SearchWorld::Items{});
    SearchWorld::answer(world_.storeSearches, 0, SearchWorld::Items{FakeSong::make("1", "Bolero")});
    // Emptying the field by typing is not the same as cancelling: the results stay, and only the
    // clear button goes away.
    type("");
    EXPECT_EQ(rowNames(search), std::vector<std::string>{"Bolero"});
    EXPECT_TRUE(search.cancelSearchButton.lock()->isHidden());

    type("b");
    EXPECT_FALSE(search.cancelSearchButton.lock()->isHidden());
    search.cancelSearch(nullptr);
    EXPECT_EQ(search.searchField->stringValue(), "");
    EXPECT_EQ(rowNames(search), std::vector<std::string>{"recent:earlier"});
    EXPECT_TRUE(search.hasRecentSearchMode());
}

// The store is not asked either, because its step follows the library's answer. The controller
// stays in recent mode although there is text in the field.
TEST_F(OVSearchControllerTest, WithoutAMusicLibraryTheLibraryTabSearchesNothing) {
    world_.hasLibrary = false;
    OVSearchController& search = show();
    type("b");
    EXPECT_TRUE(world_.librarySearches.empty());
    EXPECT_TRUE(world_.storeSearches.empty());
    EXPECT_TRUE(search.hasRecentSearchMode());
}

// ---- Recent searches.

TEST_F(OVSearchControllerTest, ClearingTheHistoryRemovesOnlyTheActiveTabsList) {
    // The history is shared through storage and not through this object: what one holder writes,
    // the controller and other holders read.
    OVRecentSearchHolder holder;
    holder.addSearch("song");
    holder.addRadioSearch("station");
    OVSearchController& search = showRadio();
    EXPECT_EQ(rowNames(search), std::vector<std::string>{"recent:station"});
    EXPECT_FALSE(search.topButton->isHidden());
    EXPECT_TRUE(search.noRecentLabel->isHidden());
    EXPECT_DOUBLE_EQ(search.topButtonHeightContraint->constant(), OVSearchController::kTopButtonHeight);

    search.topButtonAction(nullptr);
    EXPECT_TRUE(search.dataContents().empty());
    EXPECT_TRUE(search.topButton->isHidden());
    EXPECT_FALSE(search.noRecentLabel->isHidden());
    // Hiding the button alone would leave a gap above the list, so its height must go to 0 as
    // well.
    EXPECT_DOUBLE_EQ(search.topButtonHeightContraint->constant(), 0);
    // A cleared history reads as no list at all, not as an empty one.
    EXPECT_FALSE(holder.recentRadioSearches());
    EXPECT_EQ(holder.recentSearches(), std::vector<std::string>{"song"});

    search.librarySearchAction(nullptr);
    EXPECT_EQ(rowNames(search), std::vector<std::string>{"recent:song"});
}

TEST_F(OVSearchControllerTest, EveryMouseDownInTheFieldSearchesItsTextAgain) {
    OVRecentSearchHolder().addSearch("old");
    OVSearchController& search = show();
    // Setting the text from code starts no search, so the single search counted below comes from
    // the notification.
    search.searchField->setStringValue("x");
    fnd::NotificationCenter::defaultCenter().post(OVSearchController::kArrowMouseDownNotification);
    EXPECT_EQ(world_.librarySearches.size(), 1u);
    // With an empty field the mouse-down brings back the recent searches, whereas deleting the
    // text by typing keeps the results.
    search.searchField->setStringValue("");
    fnd::NotificationCenter::defaultCenter().post(OVSearchController::kArrowMouseDownNotification);
    EXPECT_EQ(rowNames(search), std::vector<std::string>{"recent:old"});
}

} // namespace
