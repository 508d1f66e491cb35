/*
 * Exercises the item with no player program behind it: no working link is set, so requests fail at
 * once, and the player's reports are imitated by calling the report methods directly. Failures are
 * answered through the main queue, so tests run the main run loop once before checking them. The
 * remaining tests cover the effect snapshot with its encoding, and the login item identifier of
 * each edition.
 */
#include "app/core/OVEffectSnapshot.h"
#include "app/core/OVFilePlayerProcess.h"
#include "app/core/OVPlayerProcessService.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/chain/OrvoStreamPlayerDelegate.h"
#include "engine/chain/testsupport/PlayerRuleTable.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/units/OrvoEffect.h"
#include "frameworks/helperlink/OrvoPlayerProtocol.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace {

using Protocol = OrvoPlayerProtocol;

// Records what the delegate is told, in order. errorInfo gets one entry per status, so equal
// indexes belong together; progress is shows minus stops, so 1 means one is still showing.
class ReportLog : public OrvoStreamPlayerDelegate {
public:
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override {
        statuses.push_back(status);
        errorInfo.push_back(info && info->count(kOrvoPlayerErrorKey) == 1);
    }
    void playbackDidCompleted() override {}
    void showProgress() override { ++progress; }
    void stopProgress() override { --progress; }
    void handlePlaybackError(const fnd::Error& error) override { errors.push_back(error); }

    std::vector<int64_t> statuses;
    std::vector<bool> errorInfo;
    std::vector<fnd::Error> errors;
    int progress = 0;
};

// The item holds its delegate weakly, so a test that checks reports keeps its own `log`. Where the
// log is created inside the call, it is gone once the statement ends and the item runs without a
// delegate.
std::shared_ptr<OVFilePlayerProcess> item(const std::shared_ptr<ReportLog>& log) {
    auto player = OVFilePlayerProcess::initWithPlayerItemURL(fnd::Url::fileURLWithPath("/music/a.wav"));
    player->setDelegate(log);
    return player;
}

TEST(OVFilePlayerProcess, AnEmptyURLMakesNoItemAndEachKindLoadsItsOwnWay) {
    EXPECT_EQ(OVFilePlayerProcess::initWithPlayerItemURL(fnd::Url{}), nullptr);
    EXPECT_EQ(OVFilePlayerProcess::initWithRadioPlayerItemURL(fnd::Url{}), nullptr);
    auto file = OVFilePlayerProcess::initWithPlayerItemURL(fnd::Url::fileURLWithPath("/music/a.wav"));
    auto radio = OVFilePlayerProcess::initWithRadioPlayerItemURL(*fnd::Url::parse("https://radio.example/live"));
    EXPECT_EQ(file->type(), OVFilePlayerProcess::kFileType);
    EXPECT_EQ(radio->type(), OVFilePlayerProcess::kRadioType);
    // The factories set this status before a delegate can be attached, so it is read from the
    // item.
    EXPECT_EQ(file->playerStatus(), kOrvoPlayerStatusItemSet);
    EXPECT_DOUBLE_EQ(file->preampGainFactor(), 1.0);
}

TEST(OVFilePlayerProcess, PrepareCompletesOnceThroughThePlayersReport) {
    auto log = std::make_shared<ReportLog>();
    auto player = item(log);
    // Without a link there is nobody to ask; the answer still comes once, from the report.
    std::vector<int32_t> completions;
    // No completion is pending and pendingURL_ is empty, so status 0 does nothing but set
    // isPrepared_.
    player->didPrepareWithStatus(0);
    EXPECT_TRUE(player->isPrepared()) << "a report without a pending prepare only marks the item prepared";
    player->setDaemonProxy(nullptr);
    // With no link, the replace marks the item lost, clears pendingURL_ and queues the completion
    // with -1.
    player->replacePlayerWithURL(fnd::Url::fileURLWithPath("/music/b.wav"),
                                 [&](int32_t status) { completions.push_back(status); });
    // The completion is queued, not called inside the replace, so `completions` is filled by this
    // run.
    fnd::RunLoop::main().runOnce();
    ASSERT_EQ(completions, std::vector<int32_t>{OVFilePlayerProcess::kLinkLostStatus});
    // The earlier failure cleared pendingURL_, so this success cannot turn b.wav into the item's
    // URL.
    player->didPrepareWithStatus(0);
    EXPECT_EQ(completions.size(), 1u) << "a second report calls nothing";
    EXPECT_EQ(player->playerURL(), fnd::Url::fileURLWithPath("/music/a.wav"))
        << "the refused file never became the item's";
}

TEST(OVFilePlayerProcess, ALostLinkReportsStatus7OnceAndDropsEverythingAfter) {
    auto log = std::make_shared<ReportLog>();
    auto player = item(log);
    // The first request finds no link and queues the failed report. pause() and duration() then
    // stop at the linkLost_ check, which is why one status is expected and the duration is 0.
    player->play();
    player->pause();
    EXPECT_DOUBLE_EQ(player->duration(), 0);
    std::optional<int32_t> prepared;
    // The load request already fails, so the prepare request is not tried and the completion is
    // queued with -1. Declared as an optional, `prepared` shows whether the completion ran at all.
    player->prepareWithEffects({}, [&](int32_t status) { prepared = status; });
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(log->statuses, std::vector<int64_t>{kOrvoPlayerStatusFailed});
    EXPECT_EQ(log->errorInfo, std::vector<bool>{true}) << "status 7 carries the error";
    EXPECT_EQ(prepared, OVFilePlayerProcess::kLinkLostStatus);
    EXPECT_TRUE(player->isLinkLost());
    // The link is already marked lost and no completion is waiting, so this queues nothing new.
    player->daemonDidDie();
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(log->statuses.size(), 1u);
}

// The player's chains are stereo: once the player has prepared the item, the mode is kept here and the calls
// answer true; before, they answer false as every player's do. The player's report alone marks the item prepared.
TEST(OVFilePlayerProcess, AnswersLikeEveryPlayerBeforeAndAfterThePlayerPreparedIt) {
    playerrule::PlayerRow row{"OVFilePlayerProcess", [] { return item(std::make_shared<ReportLog>()); },
                              [](OrvoPlayer& player) {
                                  // The item is prepared through the report because
                                  // prepareWithEffects would fail here for want of a link.
                                  static_cast<OVFilePlayerProcess&>(player).didPrepareWithStatus(0);
                                  return player.isPrepared();
                              },
                              [](const std::function<bool()>& done) { return done(); }, true, true,
                              // A lost link ends the item's chain with it.
                              [](OrvoPlayer& player) { static_cast<OVFilePlayerProcess&>(player).daemonDidDie(); }};
    playerrule::runPlayerRow(row);
}

TEST(OVFilePlayerProcess, ReportsReachTheDelegateUnchanged) {
    auto log = std::make_shared<ReportLog>();
    auto player = item(log);
    player->playerStatusDidChange(4);
    // updatePlayerStatus adds the error to this status itself; 4 goes out without any, hence
    // {false, true}.
    player->playerStatusDidChange(7);
    player->showProgress();
    // Goes to the delegate's error method and leaves the status alone, so `statuses` still holds
    // two entries.
    player->handlePlaybackError(fnd::Error("Stream", 3));
    EXPECT_EQ(log->statuses, (std::vector<int64_t>{4, 7}));
    EXPECT_EQ(log->errorInfo, (std::vector<bool>{false, true}));
    EXPECT_EQ(log->progress, 1);
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0].domain(), "Stream");
}

TEST(OVFilePlayerProcess, MutingChangesTheMediaListsEffectsAsAnInProcessChainWould) {
    auto gain = std::make_shared<OrvoGainLift>();
    auto eq = std::make_shared<OrvoGraphicEQEffect>();
    auto player = item(std::make_shared<ReportLog>());
    // The request fails without a link, but effects_ is stored before it is sent, so the muting
    // below still has a list to work on. A null completion is accepted.
    player->prepareWithEffects({gain, eq}, nullptr);
    player->muteEffect(gain);
    EXPECT_TRUE(gain->isMute());
    EXPECT_FALSE(eq->isMute());
    player->muteAllEffects();
    EXPECT_TRUE(eq->isMute());
    // Also clears the mute that was set on `gain` alone: the item does not remember which effects
    // were muted before muteAllEffects.
    player->unMuteAllEffects();
    EXPECT_FALSE(gain->isMute());
    EXPECT_FALSE(eq->isMute());
}

TEST(OVEffectSnapshot, CarriesKindMuteAndValuesAndLeavesOutWhatThePlayerCannotMake) {
    auto gain = std::make_shared<OrvoGainLift>();
    // 2.5 is exact in binary, so the float comes back as the same double.
    gain->setValueForParameter(2.5f, 0);
    gain->setMute(true);
    // The plain base class has no kind in the table, so of the three entries passed in, `bare` and
    // the null are skipped and one remains.
    auto bare = std::make_shared<OrvoEffect>();
    const auto values = OVEffectSnapshot::snapshot({gain, bare, nullptr});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].type, Protocol::kGainLiftType);
    EXPECT_TRUE(values[0].mute);
    // Stops the test here if the parameter is missing, since at(0) below would otherwise throw.
    ASSERT_EQ(values[0].parameters.count(0), 1u);
    EXPECT_DOUBLE_EQ(values[0].parameters.at(0).doubleValue(), 2.5);

    // What crosses decodes to the same values on the other side.
    auto decoded = Protocol::decodeEffects(Protocol::encodeEffects(values));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded.value().size(), 1u);
    EXPECT_EQ(decoded.value()[0].type, Protocol::kGainLiftType);
    EXPECT_DOUBLE_EQ(decoded.value()[0].parameters.at(0).doubleValue(), 2.5);
}

TEST(OVPlayerProcessService, EachEditionHasItsOwnLoginItem) {
    // The identifiers are written out as literals, so a change to any of these four in the service
    // fails here.
    const std::vector<std::pair<OVConfig::Edition, std::string>> table = {
        {OVConfig::Edition::Standard, "com.lumentide.OrvoPlayer"},
        {OVConfig::Edition::PlatformStore, "com.lumentide.OrvoPlayerXAS"},
        {OVConfig::Edition::SubscriptionStore, "com.lumentide.OrvoPlayerSuitely"},
        {OVConfig::Edition::GameStore, "com.lumentide.OrvoPlayerPlaydock"},
    };
    for (const auto& [edition, identifier] : table) {
        EXPECT_EQ(OVPlayerProcessService::loginItemIdentifier(edition), identifier);
    }
}

} // namespace
