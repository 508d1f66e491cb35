/*
 * Drives the search controller through a real table and a fake world that records searches, logo
 * requests, sign-ins and player calls, and lets each test answer them by hand. A test usually puts
 * results into a tab through the fixture, acts on rows, buttons or notifications, and then
 * compares the cells, the recent lists and the recorded calls. Time and the main queue also move
 * only when told to, so a test has to advance the clock and run the queue before it looks at the
 * outcome.
 */
#include "app/search/OVSearchController.h"

#include "app/browser/OVStationColumnCell.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/media/OVRecentSearchHolder.h"
#include "app/radio/Radio.h"
#include "app/search/OVRadioLoginCell.h"
#include "app/search/OVRecentSearchTableCell.h"
#include "app/search/testsupport/SearchControllerTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using search::test::FakeSong;
using search::test::makeStation;
using search::test::SearchControllerTest;
using search::test::SearchWorld;

// Both show helpers follow the same path: show the controller, type a letter, answer the newest
// recorded search and run the main queue so that the rows are in place on return. They can be
// called in turn within one test to change tabs.
class OVSearchControllerTableTest : public SearchControllerTest {
protected:
    // The library tab showing these results.
    OVSearchController& showSongs(SearchWorld::Items songs) {
        OVSearchController& search = show();
        type("s");
        // The newest search is the one to answer, since earlier calls in the same test leave
        // theirs in the list. Typing must have recorded one, or the index would wrap around below
        // zero.
        SearchWorld::answer(world_.librarySearches, world_.librarySearches.size() - 1, std::move(songs));
        // The store search is answered too, with nothing, so the rows are exactly the songs passed
        // in.
        SearchWorld::answer(world_.storeSearches, world_.storeSearches.size() - 1, SearchWorld::Items{});
        runMainQueue();
        return search;
    }
    // The radio tab showing these results.
    OVSearchController& showStations(SearchWorld::Items stations) {
        // The source type has to be set before show(), which opens the controller on the matching
        // tab.
        world_.sourceType = 3;
        OVSearchController& search = show();
        type("s");
        // Unlike the library search, the radio search is delayed; without moving the clock there
        // would be no request to answer.
        clock_->advance(0.5);
        SearchWorld::answer(world_.radioSearches, world_.radioSearches.size() - 1, std::move(stations));
        runMainQueue();
        return search;
    }
    ui::Button* playButton(int row) {
        if (auto* music = dynamic_cast<OVMusicListTableCell*>(cellAt(row))) {
            return music->playPauseButton.get();
        }
        // A row with no cell, or with a recent or login cell, gives null, which is why callers
        // assert on the result first.
        auto* station = dynamic_cast<OVStationColumnCell*>(cellAt(row));
        return station ? station->playPauseButton.get() : nullptr;
    }
    void doubleClick(int row) {
        // didDoubleClick plays the table's selected row, so the row is selected first, as the
        // first click of a real double click would do.
        table().selectRowIndexes(ui::IndexSet{static_cast<size_t>(row)}, false);
        controller_->didDoubleClick(nullptr);
        // Songs are played from a block on the main queue after the availability answer, so the
        // call is not recorded until the queue has run.
        runMainQueue();
    }
};

TEST_F(OVSearchControllerTableTest, SignedOutTheRadioTabIsOneUnselectableLoginRowWhoseButtonAsksForSignIn) {
    world_.signedIn = false;
    world_.sourceType = 3;
    OVSearchController& search = show();
    type("jazz");
    ASSERT_EQ(table().numberOfRows(), 1);
    EXPECT_DOUBLE_EQ(table().rectOfRow(0).height(), OVSearchController::kLoginRowHeight);
    auto* login = dynamic_cast<OVRadioLoginCell*>(cellAt(0));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->loginDescription->stringValue(), "Join Orvo to access Radio");
    EXPECT_EQ(login->loginButton->title(), "Sign Up");
    EXPECT_FALSE(search.tableViewShouldSelectRow(table(), 0));

    // The click goes through the button's target and action, so this also checks that the cell was
    // wired to showLoginPage.
    login->loginButton->performClick(nullptr);
    EXPECT_EQ(delegate_->hides, 1);
    ASSERT_EQ(world_.logins.size(), 1u);
    // After the sign-in the radio tab searches the field's text again.
    world_.signedIn = true;
    // Running the stored completion stands for a finished sign-in. The fake is marked as signed in
    // beforehand, because radio must be available when the search starts.
    world_.logins[0]();
    clock_->advance(0.5);
    // A count of one also shows that typing "jazz" while signed out left no radio request of its
    // own.
    ASSERT_EQ(world_.radioSearches.size(), 1u);
    EXPECT_EQ(world_.radioSearches[0].text, "jazz");
}

TEST_F(OVSearchControllerTableTest, RecentRowsAreThirtyHighAndResultRowsSixtyFive) {
    // The recent search is stored before the controller is shown, so that it is there to be listed
    // while the field is still empty.
    OVRecentSearchHolder().addSearch("old");
    show();
    ASSERT_EQ(table().numberOfRows(), 1);
    EXPECT_DOUBLE_EQ(table().rectOfRow(0).height(), OVSearchController::kRecentRowHeight);
    EXPECT_TRUE(dynamic_cast<OVRecentSearchTableCell*>(cellAt(0)));
    showSongs({FakeSong::make("1", "One")});
    EXPECT_DOUBLE_EQ(table().rectOfRow(0).height(), OVSearchController::kResultRowHeight);
    EXPECT_TRUE(dynamic_cast<OVMusicListTableCell*>(cellAt(0)));
}

TEST_F(OVSearchControllerTableTest, TheDescriptionIsAlbumAndArtistOrNoDescription) {
    struct Case {
        std::optional<std::string> album, artist;
        std::string description;
    };
    // The cases cover both names, each one alone, and neither. The last case has empty strings
    // instead of missing values and must end in the same fallback text.
    for (const Case& c : {Case{"Blue", "Kay", "Blue \u2014 Kay"}, Case{"Blue", std::nullopt, "Blue"},
                          Case{std::nullopt, "Kay", "Kay"}, Case{std::nullopt, std::nullopt, "No Description Available"},
                          Case{"", "", "No Description Available"}}) {
        auto song = FakeSong::make("1", "One");
        song->album = c.album;
        song->artist = c.artist;
        EXPECT_EQ(OVSearchController::descriptionOfItem(*song), c.description);
    }
}

TEST_F(OVSearchControllerTableTest, SelectingAResultRecordsItsNameInTheTabsRecentList) {
    OVRecentSearchHolder holder;
    showSongs({FakeSong::make("1", "One"), FakeSong::make("2", "Two")});
    table().selectRowIndexes(ui::IndexSet{1}, false);
    EXPECT_EQ(controller_->selectedIndex(), 1);
    EXPECT_EQ(holder.recentSearches(), std::vector<std::string>{"Two"});
    // The radio list is an optional that stays unset until a station is recorded, so this shows
    // that the song did not leak into it.
    EXPECT_FALSE(holder.recentRadioSearches());

    showStations({makeStation("r/1", "Jazz One")});
    table().selectRowIndexes(ui::IndexSet{0}, false);
    EXPECT_EQ(holder.recentRadioSearches(), std::vector<std::string>{"Jazz One"});
}

TEST_F(OVSearchControllerTableTest, SelectingARecentRowSearchesItsText) {
    OVRecentSearchHolder().addSearch("bolero");
    OVSearchController& search = show();
    table().selectRowIndexes(ui::IndexSet{0}, false);
    EXPECT_EQ(search.searchField->stringValue(), "bolero");
    // Exactly one search: putting the text into the field must not start a second one beside the
    // explicit run.
    ASSERT_EQ(world_.librarySearches.size(), 1u);
    EXPECT_EQ(world_.librarySearches[0].text, "bolero");
}

TEST_F(OVSearchControllerTableTest, AnArrowKeyInTheFieldSelectsTheFirstRowAndFocusesTheTable) {
    OVSearchController& search = showSongs({FakeSong::make("1", "One"), FakeSong::make("2", "Two")});
    const ui::Event down = ui::Event::keyEvent(ui::Event::Type::KeyDown, ui::KeyCodes::kDownArrow, {}, {},
                                               window_->windowNumber());
    // The event travels as the notification's object, which is where the handler looks for it.
    // Nothing is selected yet, so the index is -1 and the arrow key may pick row 0.
    fnd::NotificationCenter::defaultCenter().post(OVSearchController::kArrowKeyDownNotification, &down);
    EXPECT_EQ(search.selectedIndex(), 0);
    EXPECT_EQ(window_->firstResponder(), &table());
}

// Playing follows the item's own kind: a song goes to the music queue only while its file is there, a station to
// the radio queue, and a song that came back from the catalogue never reaches the radio queue.
TEST_F(OVSearchControllerTableTest, ADoubleClickPlaysTheResultOnItsOwnQueue) {
    auto there = FakeSong::make("1", "There");
    auto gone = FakeSong::make("2", "Gone");
    // The file counts as missing, so the availability answer is false and the alert must take the
    // place of playing.
    gone->available = false;
    showSongs({there, gone});
    doubleClick(0);
    doubleClick(1);
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"playSong 1", "fileDeletedAlert"}));

    // A plain song is placed among the stations on purpose, to show that the tab does not choose
    // the queue.
    showStations({makeStation("r/1", "Jazz One"), FakeSong::make("3", "Stray")});
    // The two calls from the library half are dropped so that the next comparison sees the radio
    // tab's calls alone.
    world_.calls.clear();
    doubleClick(0);
    doubleClick(1);
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"playStation r/1", "playSong 3"}));
}

TEST_F(OVSearchControllerTableTest, ThePlayingRowShowsPauseUntilThePlayerPauses) {
    auto song = FakeSong::make("1", "One");
    // Both items are needed: configuring a music cell asks for the current playing item, while a
    // later refresh asks for the active one. They are set before the rows appear so that the first
    // configuration already shows pause.
    world_.activeItem = song;
    world_.currentItem = song;
    world_.playing = true;
    showSongs({song, FakeSong::make("2", "Two")});
    ASSERT_TRUE(playButton(0));
    EXPECT_EQ(playButton(0)->tag(), 1);
    EXPECT_EQ(playButton(0)->image(), ui::Image::named(OVSearchController::kPauseNormalImage));
    EXPECT_EQ(playButton(1)->tag(), 0);

    world_.playing = false;
    // The user info must not be null or the refresh is skipped; the new look itself comes from the
    // world's playing flag, changed just before.
    fnd::NotificationCenter::defaultCenter().post(OVSearchController::kPlaybackStateChangeNotification, nullptr,
                                                  fnd::Dictionary{{"State", 3}});
    EXPECT_EQ(playButton(0)->tag(), 0);
    EXPECT_EQ(playButton(0)->image(), ui::Image::named(OVSearchController::kPlayNormalImage));

    // Its own button pauses the player; on another row it plays that result and records it.
    world_.playing = true;
    // This refresh puts the tag of row 0 back to 1; with the tag still at 0 the click below would
    // play the song instead of pausing it.
    fnd::NotificationCenter::defaultCenter().post(OVSearchController::kPlaybackStateChangeNotification, nullptr,
                                                  fnd::Dictionary{{"State", 2}});
    controller_->pausePlayButtonClicked(playButton(0));
    controller_->pausePlayButtonClicked(playButton(1));
    runMainQueue();
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"pause", "playSong 2"}));
    EXPECT_EQ(controller_->selectedIndex(), 1);
    // "One" is recorded although its button only paused: the click also selects the row, and
    // selecting records the name. "Two" is recorded by the button and again by the selection, yet
    // is listed once, newest first.
    EXPECT_EQ(OVRecentSearchHolder().recentSearches(), (std::vector<std::string>{"Two", "One"}));
}

TEST_F(OVSearchControllerTableTest, ALogoReachesOnlyTheCellStillShowingItsStation) {
    // Every configuration of a cell asks for its logo; the answers are handed out by address.
    auto answerLogos = [&](const std::string& address, const std::shared_ptr<ui::Image>& image) {
        int answered = 0;
        for (auto& request : world_.logoRequests) {
            if (request.address == address && request.completion) {
                // The completion is taken out of the request before it is called, so each request
                // is answered at most once and a second call with the same address skips it.
                auto completion = std::move(request.completion);
                request.completion = nullptr;
                completion(image);
                ++answered;
            }
        }
        return answered;
    };
    showStations({makeStation("r/1", "One", "https://logos.test/1.png"),
                  makeStation("r/2", "Two", "https://logos.test/2.png", "Smooth"),
                  makeStation("r/3", "Three")});
    auto* two = dynamic_cast<OVStationColumnCell*>(cellAt(1));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->descriptionField->stringValue(), "Smooth");
    EXPECT_EQ(dynamic_cast<OVStationColumnCell*>(cellAt(0))->descriptionField->stringValue(),
              "No Description Available");
    for (const auto& request : world_.logoRequests) {
        EXPECT_NE(request.address, "") << "a station without a logo asks for none";
    }
    // Any image will do as the logo as long as it is not the station placeholder, since the checks
    // below compare images to tell the two apart.
    auto logo = ui::Image::named(OVSearchController::kDefaultArtwork);
    ASSERT_TRUE(logo);
    // How often the table configures a cell is not fixed, so the test asks for at least one
    // answered request and not for an exact number.
    EXPECT_GT(answerLogos("https://logos.test/2.png", logo), 0);
    EXPECT_EQ(two->imageView()->image(), logo);

    // The rows are replaced: the cells now show other stations, and the first station's late logo is dropped.
    type("t");
    clock_->advance(0.5);
    SearchWorld::answer(world_.radioSearches, world_.radioSearches.size() - 1,
                        SearchWorld::Items{makeStation("r/4", "Four"), makeStation("r/5", "Five")});
    runMainQueue();
    // The first station's requests were left open until now, so their answers arrive after its
    // cell has gone to another station. The count proves that the late answer was really delivered
    // and then dropped.
    EXPECT_GT(answerLogos("https://logos.test/1.png", logo), 0);
    for (int row = 0; row < 2; ++row) {
        auto* cell = dynamic_cast<OVStationColumnCell*>(cellAt(row));
        ASSERT_TRUE(cell);
        // The new stations have no logo of their own, so the logo could appear here only through a
        // late answer that reached the wrong cell.
        EXPECT_NE(cell->imageView()->image(), logo) << row;
    }
}

} // namespace
