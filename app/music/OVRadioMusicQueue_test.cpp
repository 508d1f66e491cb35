/*
 * Drives an OVRadioMusicQueue from a station or a stored record, through the user defaults, a
 * loopback radio service and a recording player, and checks what each is left with. The fixture
 * collects two late signals in one list, the player-UI notice and the station-loaded callback, so
 * their order can be compared as plain strings. Stream answers arrive asynchronously, so a test
 * lets the queues settle before it looks at loads. The effects tests detach the player, replace
 * the access state and the enhancement offer, and read the results right after the call.
 */
#include "app/music/OVRadioMusicQueue.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/testsupport/MusicQueueFixtures.h"
#include "app/radio/Radio.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using music::test::MusicQueueTestHome;
using music::test::RecordingQueueDelegate;

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Returning a set lets a case demand an exact list of keys: an extra key fails as surely as a
// missing one. A value that is not a dictionary gives an empty set, so a record that was never
// stored shows up as a mismatch.
std::set<std::string> keysOf(const fnd::Value& value) {
    std::set<std::string> keys;
    if (const fnd::Dictionary* record = value.asDictionary()) {
        for (const auto& [key, ignored] : *record) {
            keys.insert(key);
        }
    }
    return keys;
}

// The player behind the queue, noting what the defaults held when it was handed the station.
class StationPlayer : public RecordingQueueDelegate {
public:
    // The defaults are read before the base class keeps the item, so both flags describe the
    // moment of handing over. A check made after the queue's call returned could not tell which
    // step came first.
    void setActiveMediaItem(std::shared_ptr<OVMediaItem> item) override {
        musicItemKeptWhenHanded = !defaults()->object("MusicPlayerActiveItemIden").isNull();
        stationStoredWhenHanded = !defaults()->object(OVRadioMusicQueue::kActiveRadioItemKey).isNull();
        RecordingQueueDelegate::setActiveMediaItem(std::move(item));
    }
    // Both flags start at the value the test rejects, so a player that is never handed a station
    // fails the checks.
    bool musicItemKeptWhenHanded = true;
    bool stationStoredWhenHanded = false;
};

class OVRadioMusicQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue = std::make_shared<OVRadioMusicQueue>();
        queue->setPlayerDelegate(player);
        // The callback and the notice below write into the same vector, which is what makes their
        // relative order visible.
        queue->setStationLoaded([this] { order.push_back("released"); });
        // The queue is given as the sender because `home` holds another queue of its own, whose
        // notices do not belong in `order`.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OVRadioMusicQueue::kShouldUpdatePlayerUINotification, queue.get(), nullptr,
            [this](const fnd::NotificationCenter::Notification& n) {
                order.push_back(std::string("told ") + (n.userInfo["shouldAutoPlay"].boolValue() ? "start" : "wait"));
            });
    }
    void TearDown() override {
        // The handler captures the fixture and the notification center is shared by the process,
        // so the observer has to go before the fixture does.
        fnd::NotificationCenter::defaultCenter().remove(observation);
        // The access state is static: a function left here would still answer in the next test.
        OVEffectsEnvironment::setSystemwideAccessState(nullptr);
    }

    // A station the loopback service streams from "http://.../<permalink>.mp3".
    void offerStream(const std::string& permalink) {
        // For "fm/jazz" the route is "/Pillow/fm/jazz/play" and the answer holds one http stream
        // whose address ends in "/fm/jazz.mp3". The raw string is cut inside the address so that
        // the permalink can be spliced in.
        service.routeProtected("/Pillow/" + permalink + "/play",
                               R"({"body":{"content":{"streams":[{"url":"http://127.0.0.1:9/)" + permalink +
                                   R"(.mp3","protocol":"http"}]}}})");
    }

    // Members are destroyed in reverse order, so the queue goes before the service and before the
    // home that resets the shared environment. Keep `home` first.
    MusicQueueTestHome home;
    radio::test::RadioServiceFixture service;
    std::shared_ptr<StationPlayer> player = std::make_shared<StationPlayer>();
    std::shared_ptr<OVRadioMusicQueue> queue;
    std::vector<std::string> order;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
};

// Runs the same station with and without a description. The record must be in the defaults, and
// the music item's key gone, by the time the player receives the station; the stream is loaded
// only later, once the service has answered.
TEST_F(OVRadioMusicQueueTest, AStationIsStoredAndTheMusicItemForgottenBeforeThePlayerGetsIt) {
    struct Case {
        std::string description;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"Smooth and slow", {"ActiveRadioItemId", "ActiveRadioItemName", "ActiveRadioItemLogo",
                             "ActiveRadioItemDescription"}},
        {"", {"ActiveRadioItemId", "ActiveRadioItemName", "ActiveRadioItemLogo"}},
    };
    offerStream("fm/jazz");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.empty() ? "no description" : "with a description");
        // Player and queue outlive a case, so the recorded calls and signals are emptied to keep
        // the second case from counting the first one's.
        player->calls.clear();
        order.clear();
        // Puts a music item back for each case, as the queue removes it when the station takes
        // over; without it the check that it was forgotten would prove nothing.
        defaults()->setString("MusicPlayerActiveItemIden", "s1");
        auto station = std::make_shared<Radio>("Jazz FM", "https://logos.example/jazz.png", "fm/jazz", c.description);
        // Set before the station is activated, because the flag decides how the stream is loaded
        // later: with it the call reads "load fm/jazz start" and the notice says start.
        queue->setShouldAutoPlay(true);
        queue->setActiveRadioItem(station);
        queue->setActiveRadio(station);

        const fnd::Value stored = defaults()->object(OVRadioMusicQueue::kActiveRadioItemKey);
        EXPECT_EQ(keysOf(stored), c.keys);
        EXPECT_EQ(stored["ActiveRadioItemId"].stringValue(), "fm/jazz");
        EXPECT_EQ(stored["ActiveRadioItemName"].stringValue(), "Jazz FM");
        EXPECT_EQ(stored["ActiveRadioItemLogo"].stringValue(), "https://logos.example/jazz.png");
        EXPECT_TRUE(player->stationStoredWhenHanded);
        EXPECT_FALSE(player->musicItemKeptWhenHanded);
        EXPECT_EQ(player->active, station);

        // Two entries are awaited, the notice and the release. The checks above need no wait,
        // since storing and handing over happen within setActiveRadio.
        ASSERT_TRUE(home.settleUntil([&] { return order.size() == 2; }));
        EXPECT_EQ(player->calls, std::vector<std::string>{"load fm/jazz start"});
        // The addresses are not cleared between cases, so only the last one belongs to this case.
        EXPECT_EQ(player->urls.back().absoluteString(), "http://127.0.0.1:9/fm/jazz.mp3");
        EXPECT_EQ(order, (std::vector<std::string>{"told start", "released"}));
    }
}

// Restoring goes through the same stream request as a fresh station but without the start flag:
// the load is recorded as "load fm/jazz" and the notice says wait.
TEST_F(OVRadioMusicQueueTest, AStoredStationComesBackPreparedButSilentAndThenTakesThePlayer) {
    offerStream("fm/jazz");
    const fnd::Value record({{"ActiveRadioItemId", "fm/jazz"},
                             {"ActiveRadioItemName", "Jazz FM"},
                             {"ActiveRadioItemDescription", "Smooth"},
                             {"ActiveRadioItemLogo", "https://logos.example/jazz.png"}});
    // Stored as well as passed in, so that the comparison near the end shows the restore leaves an
    // equal record behind.
    defaults()->setObject(OVRadioMusicQueue::kActiveRadioItemKey, record);

    queue->restoreActiveRadio(record);
    ASSERT_TRUE(home.settleUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(player->calls, std::vector<std::string>{"load fm/jazz"});
    EXPECT_EQ(order, (std::vector<std::string>{"told wait", "released"}));
    // The queue hands out its item by a more general type; the cast proves a Radio was rebuilt and
    // gives access to the logo. The description comes back as the album name.
    const auto* station = dynamic_cast<const Radio*>(queue->activeRadioItem().get());
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->identifier(), "fm/jazz");
    EXPECT_EQ(station->albumName(), "Smooth");
    EXPECT_EQ(station->logo(), "https://logos.example/jazz.png");
    EXPECT_EQ(defaults()->object(OVRadioMusicQueue::kActiveRadioItemKey), record);
    EXPECT_FALSE(queue->shouldAutoPlay());
}

TEST_F(OVRadioMusicQueueTest, AStationWithoutAPlayAddressStaysActiveWithNothingPrepared) {
    // No stream route: the service answers 404 and the station has no address.
    auto station = std::make_shared<Radio>("Quiet FM", "", "fm/quiet", "");
    queue->setActiveRadio(station);
    // currentRequest may still be null right after activation, so it is tested before its state is
    // asked for.
    ASSERT_TRUE(home.settleUntil([&] { return station->currentRequest && station->currentRequest->isCompleted(); }));
    // The answer is on the main queue now; let it arrive.
    for (int round = 0; round < 3; ++round) {
        home.settle();
    }
    EXPECT_EQ(service.catalogueServer().requests().size(), 1u) << "a 404 is not retried";
    EXPECT_EQ(player->active, station);
    EXPECT_TRUE(player->calls.empty());
    // With no address there is neither a notice nor a release, so `order` stays empty. Waiting for
    // it to fill, as the other tests do, would never succeed.
    EXPECT_TRUE(order.empty());
}

TEST_F(OVRadioMusicQueueTest, ARecordMissingATextIsForgottenAndLoggedOnce) {
    fnd::LogCapture log;
    // The empty logo still counts as a text here; every dictionary among the damaged records
    // differs from this one in exactly one key.
    const fnd::Value complete({{"ActiveRadioItemId", "fm/jazz"},
                               {"ActiveRadioItemName", "Jazz FM"},
                               {"ActiveRadioItemDescription", "Smooth"},
                               {"ActiveRadioItemLogo", ""}});
    // Nine records in all: one that is a bare string instead of a dictionary, then for each of the
    // four keys one without it and one holding the number 7 in its place.
    std::vector<fnd::Value> damaged = {fnd::Value("fm/jazz")};
    for (const char* key : {"ActiveRadioItemId", "ActiveRadioItemName", "ActiveRadioItemDescription",
                            "ActiveRadioItemLogo"}) {
        fnd::Value lacking = complete;
        lacking.erase(key);
        damaged.push_back(lacking);
        fnd::Value mistyped = complete;
        mistyped.set(key, fnd::Value(int64_t{7}));
        damaged.push_back(mistyped);
    }
    for (const fnd::Value& record : damaged) {
        // The previous restore removed the record, so it is stored again each time; otherwise the
        // null check would pass without the queue doing anything.
        defaults()->setObject(OVRadioMusicQueue::kActiveRadioItemKey, record);
        queue->restoreActiveRadio(record);
        EXPECT_TRUE(defaults()->object(OVRadioMusicQueue::kActiveRadioItemKey).isNull());
        EXPECT_FALSE(queue->activeRadioItem());
    }
    EXPECT_TRUE(player->calls.empty());
    // Nine failed restores on the same queue leave a single log entry, and none of them has sent a
    // request to the service.
    EXPECT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(service.catalogueServer().requests().empty());
}

// Walks all 16 combinations of four access states and two stored switches. The radio switch
// remembers that radio turned the effects off, which is how a later station knows whether to turn
// them on again.
TEST_F(OVRadioMusicQueueTest, TheEffectsFollowTheRadioRuleForEachAccessState) {
    struct Expected {
        bool radioState;
        bool orvoState;
        std::vector<bool> looks;
    };
    int offers = 0;
    OVMusicEnvironment::shared().enableSystemwidePlayback = [&] {
        ++offers;
        return true;
    };
    // No player: the rule alone, with no stream asked for.
    queue->setPlayerDelegate(nullptr);
    for (int state = 0; state <= 3; ++state) {
        for (bool radioState : {false, true}) {
            for (bool orvoState : {false, true}) {
                SCOPED_TRACE("access " + std::to_string(state) + " radio " + std::to_string(radioState) + " on " +
                             std::to_string(orvoState));
                // `state` is captured by value because the function is kept beyond this statement.
                OVEffectsEnvironment::setSystemwideAccessState(
                    [state] { return static_cast<OVDeviceAccessState>(state); });
                defaults()->setBool(OVRadioMusicQueue::kRadioOrvoStateKey, radioState);
                defaults()->setBool(OVOrvoStateChangeAction::kOrvoStateKey, orvoState);
                // Once this key is set no further offer is made, so it is removed per combination;
                // otherwise only the first one that offers would count 1.
                defaults()->removeObject(OVRadioMusicQueue::kRadioOrvoOffStateKey);
                home.effectsStates.clear();
                offers = 0;

                queue->setActiveRadio(std::make_shared<Radio>("Jazz FM", "", "fm/jazz", ""));

                Expected expected;
                if (state == 3) {
                    // Enhancement can run: effects radio had switched off come back on; otherwise nothing moves.
                    expected = radioState ? Expected{false, true, {true}} : Expected{false, orvoState, {}};
                } else {
                    // Example for state 0: effects on become off and the radio switch turns true,
                    // with no display update expected. Effects already off stay off, the radio
                    // switch keeps its value and the display is told false.
                    expected = orvoState ? Expected{true, false, {}} : Expected{radioState, false, {false}};
                }
                EXPECT_EQ(defaults()->boolForKey(OVRadioMusicQueue::kRadioOrvoStateKey), expected.radioState);
                EXPECT_EQ(defaults()->boolForKey(OVOrvoStateChangeAction::kOrvoStateKey), expected.orvoState);
                EXPECT_EQ(home.effectsStates, expected.looks);
                EXPECT_EQ(offers, state == 3 ? 0 : 1);
            }
        }
    }
}

TEST_F(OVRadioMusicQueueTest, SystemWideEnhancementIsOfferedOnceWhenThePanelIsThere) {
    queue->setPlayerDelegate(nullptr);
    OVEffectsEnvironment::setSystemwideAccessState([] { return OVDeviceAccessState::microphoneDenied; });
    // Captured by reference below, so changing it later changes what the offer answers.
    bool panelThere = false;
    int offers = 0;
    OVMusicEnvironment::shared().enableSystemwidePlayback = [&] {
        ++offers;
        return panelThere;
    };
    auto station = std::make_shared<Radio>("Jazz FM", "", "fm/jazz", "");
    queue->setActiveRadio(station);
    EXPECT_FALSE(defaults()->boolForKey(OVRadioMusicQueue::kRadioOrvoOffStateKey)) << "no panel, no offer made";
    panelThere = true;
    for (int i = 0; i < 3; ++i) {
        queue->setActiveRadio(station);
    }
    // The first activation asks and is told there is no panel, so the key stays unset. The second
    // asks again and succeeds, which sets the key, and the last two no longer ask: 1 + 1 = 2.
    EXPECT_EQ(offers, 2);
    EXPECT_TRUE(defaults()->boolForKey(OVRadioMusicQueue::kRadioOrvoOffStateKey));
}

} // namespace
