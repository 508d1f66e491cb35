/*
 * Exercises the QuickTime player against scripting held in memory. The fixture keeps one document
 * that the player and the test share: a test sets its rate or playing state, presses buttons on
 * the player, then reads back the rates the document was given and the log of calls. Application
 * and document write to the same log, so the order between them can be checked. The last test
 * builds its own players, one of them without scripting.
 */
#include "app/remote/OVQuickTimePlayer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// QuickTime's scripting with one document, recording what is asked of it.
class ScriptedDocument : public OVQuickTimePlayer::Document {
public:
    bool playing() const override { return isPlaying; }
    std::string name() const override { return title; }
    float rate() const override { return currentRate; }
    // Keeps the whole history beside the current rate, so a test can tell a rate that was set
    // again from one that was left alone.
    void setRate(float rate) override {
        currentRate = rate;
        rates.push_back(rate);
    }
    void play() override {
        isPlaying = true;
        calls.push_back("play");
    }
    void pause() override {
        isPlaying = false;
        calls.push_back("pause");
    }

    bool isPlaying = false;
    std::string title = "Holiday.mov";
    float currentRate = 1.0f;
    std::vector<float> rates;
    // Refers to the list inside the ScriptedQuickTime that made the document, which puts
    // "activate" and "play" in one sequence; the document must not play or pause once that object
    // is gone.
    std::vector<std::string>& calls;

    explicit ScriptedDocument(std::vector<std::string>& log) : calls(log) {}
};

class ScriptedQuickTime : public OVQuickTimePlayer::Scripting {
public:
    bool isInstalled() const override { return true; }
    bool isRunning() const override { return running; }
    void activate() override { calls.push_back("activate"); }
    std::vector<std::shared_ptr<OVQuickTimePlayer::Document>> documents() const override {
        ++documentReads;
        return documents_;
    }

    bool running = true;
    mutable int documentReads = 0;
    std::vector<std::string> calls;
    std::shared_ptr<ScriptedDocument> document = std::make_shared<ScriptedDocument>(calls);
    // Has to come after document, whose pointer it copies: members are initialized in the order
    // they are declared.
    std::vector<std::shared_ptr<OVQuickTimePlayer::Document>> documents_{document};
};

class QuickTimePlayerTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedQuickTime> quickTime = std::make_shared<ScriptedQuickTime>();
    OVQuickTimePlayer player{"com.apple.QuickTimePlayerX", quickTime};
    ScriptedDocument& document() { return *quickTime->document; }
};

TEST_F(QuickTimePlayerTest, FastForwardStepsThroughTheRatesAndReleasePutsBackNormalSpeed) {
    // Seven presses for six rates: normal speed 1 is not in the list, so the first press gives 2,
    // the sixth reaches 60 and the seventh wraps to 2.
    for (int press = 0; press < 7; ++press) {
        player.fastforward();
    }
    EXPECT_EQ(document().rates, (std::vector<float>{2, 5, 10, 15, 30, 60, 2}));
    player.endRateChange();
    EXPECT_FLOAT_EQ(document().currentRate, 1.0f);
    EXPECT_FALSE(player.previousRate());
}

TEST_F(QuickTimePlayerTest, EachPressStepsFromTheDocumentsCurrentRate) {
    struct Case {
        const char* name;
        float rate;
        bool forward;
        float expected;
    };
    // The sign gives the direction: rewinding at -2 goes on to -5, while fast forward from -10
    // starts again at 2. NaN equals no listed rate, so it counts as a rate outside the list.
    const Case cases[] = {
        {"rewind from normal speed starts at the first rate", 1.0f, false, -2.0f},
        {"rewind goes on from a rewinding rate", -2.0f, false, -5.0f},
        {"rewind from a stopped document", 0.0f, false, -2.0f},
        {"rewind wraps after the last rate", -60.0f, false, -2.0f},
        {"rewind from a rate not in the list", -3.0f, false, -2.0f},
        {"fast forward from a rewinding document", -10.0f, true, 2.0f},
        {"fast forward from half speed", 0.5f, true, 2.0f},
        {"fast forward goes on", 15.0f, true, 30.0f},
        {"a rate the document cannot tell", std::numeric_limits<float>::quiet_NaN(), true, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player has no run in progress, so no case inherits the rate recorded by the one
        // before.
        OVQuickTimePlayer fresh("com.apple.QuickTimePlayerX", quickTime);
        document().currentRate = c.rate;
        c.forward ? fresh.fastforward() : fresh.rewind();
        EXPECT_FLOAT_EQ(document().currentRate, c.expected);
    }
}

TEST_F(QuickTimePlayerTest, ReleaseRestoresTheRateBeforeTheRunsFirstPressExactly) {
    // Half speed comes back as half speed, not as a stop, however many presses the run had.
    document().currentRate = 0.5f;
    // The rate goes 0.5, -2, -5, then 2, as a change of direction starts again at the first rate;
    // 0.5 stays the recorded one.
    player.rewind();
    player.rewind();
    player.fastforward();
    EXPECT_FLOAT_EQ(document().currentRate, 2.0f);
    player.endRateChange();
    EXPECT_FLOAT_EQ(document().currentRate, 0.5f);

    // A release outside a run leaves the document alone; the next run records afresh.
    document().rates.clear();
    player.endRateChange();
    EXPECT_TRUE(document().rates.empty());
    document().currentRate = 1.0f;
    player.fastforward();
    player.endRateChange();
    EXPECT_EQ(document().rates, (std::vector<float>{2, 1}));
}

TEST_F(QuickTimePlayerTest, TogglePausesAPlayingDocumentAndBringsQuickTimeForwardToPlay) {
    player.togglePlayer();
    document().isPlaying = true;
    player.togglePlayer();
    EXPECT_EQ(quickTime->calls, (std::vector<std::string>{"activate", "play", "pause"}));
}

TEST_F(QuickTimePlayerTest, QueriesOfAQuickTimeNotRunningAskNoDocumentAndCommandsDoNothing) {
    document().isPlaying = true;
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.trackTitle(), "Holiday.mov");

    // The document still says it is playing, so the false answer below can only come from
    // QuickTime not running.
    quickTime->running = false;
    // The two queries above read the documents, so the count starts again.
    quickTime->documentReads = 0;
    const fnd::Value state = player.playerState();
    EXPECT_FALSE(state[OVPlayerBase::kIsPlayingKey].boolValue(true));
    EXPECT_EQ(state[OVPlayerBase::kTrackTitleKey].stringValue("?"), "");
    EXPECT_TRUE(state[OVPlayerBase::kIsInstalledKey].boolValue());
    player.togglePlayer();
    player.fastforward();
    player.endRateChange();
    EXPECT_EQ(quickTime->documentReads, 0);
    EXPECT_TRUE(quickTime->calls.empty());
    EXPECT_TRUE(document().rates.empty());
}

TEST(QuickTimePlayerWithoutScriptingTest, IsNotInstalledAndNamesNoApplicationToAskAbout) {
    OVQuickTimePlayer player("com.apple.QuickTimePlayerX");
    player.fastforward();
    player.togglePlayer();
    EXPECT_FALSE(player.isInstalled());
    EXPECT_FALSE(player.isActive());
    EXPECT_FALSE(player.automationTarget());
    EXPECT_FALSE(player.previousRate());

    OVQuickTimePlayer scripted("com.apple.QuickTimePlayerX", std::make_shared<ScriptedQuickTime>());
    EXPECT_EQ(scripted.automationTarget(), (OVPlayerBase::AutomationTarget{"com.apple.QuickTimePlayerX", "QuickTime"}));
}

} // namespace
