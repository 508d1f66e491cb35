#pragma once

#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/DirectorFixture.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/director/testsupport/SystemPlayerFakes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace directortest {

// An effect model whose settings reloads go to the engine players' call log.
class LoggedFilter : public FakeFilter {
public:
    LoggedFilter(std::string identifier, CallLog log) : FakeFilter(identifier, nullptr), log_(std::move(log)) {}
    void reloadSettings() override {
        FakeFilter::reloadSettings();
        log_->push_back("filter " + identifier() + ": reloadSettings");
    }

private:
    CallLog log_;
};

// A music player of its own over recording engine players and two logged effect models, on the director
// fixture's simulated devices and settings home. The virtual device's access answers `players.access`; 'hpac'
// reaches the simulated virtual device through the real helper utility. Its notices are heard as
// "<name> <detail>", its named sessions as "begin <name>" / "end <name>".
class MediaPlayerTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        filters = {std::make_shared<LoggedFilter>("eq", players.log),
                   std::make_shared<LoggedFilter>("booster", players.log)};
        media = makePlayer();
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name : {OrvoMediaPlayer::kPlaybackStateChangeNotification,
                                 OrvoMediaPlayer::kBufferingStateNotification,
                                 OrvoMediaPlayer::kPlayBackErrorNotification,
                                 OrvoMediaPlayer::kMediaPlayBackErrorNotification,
                                 OrvoMediaPlayer::kPlaybackDidCompletedNotification,
                                 OrvoMediaPlayer::kPlayerItemDidChangeNotification}) {
            observations.push_back(center.addObserver(
                name, nullptr, nullptr, [this](const fnd::NotificationCenter::Notification& n) { hear(n); }));
        }
    }
    void TearDown() override {
        observations.clear();
        media.reset();
        DirectorTest::TearDown();
    }

    std::shared_ptr<OrvoMediaPlayer> makePlayer() {
        OrvoMediaPlayer::Services services = players.services();
        services.updateHostPlayerActiveState = nullptr;
        services.virtualDeviceId = [this] { return virtualDevice; };
        auto made = std::make_shared<OrvoMediaPlayer>(
            [this] {
                std::vector<OVAudioFilter*> list;
                for (const auto& filter : filters) {
                    list.push_back(filter.get());
                }
                return list;
            },
            services);
        made->setSessionTracker(daySessions);
        made->setSessionLinks([this](const std::string& name) { named.push_back("begin " + name); },
                              [this](const std::string& name) { named.push_back("end " + name); });
        return made;
    }

    // The queue's load step: the item becomes active, its address is asked for and handed to the player.
    void load(const std::shared_ptr<FakeMediaItem>& item, bool start = true) {
        const auto previous = media->activeMediaItem();
        media->setActiveMediaItem(item);
        ASSERT_TRUE(item->url());
        media->loadItem(*item->url(), item, start, [this] { ++completions; }, previous);
        settle();
    }
    // The engine player made last.
    FakeAudioPlayer& engine() { return *players.last(); }

    static void settle() {
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    std::vector<std::string> takeHeard() {
        settle();
        return std::exchange(heard, {});
    }

    void hear(const fnd::NotificationCenter::Notification& n) {
        std::string detail;
        if (n.userInfo.isDictionary()) {
            if (const fnd::Value& state = n.userInfo[OrvoMediaPlayer::kStateKey]; !state.isNull()) {
                detail = state.isBool() ? (state.boolValue() ? "on" : "off") : std::to_string(state.intValue());
            }
            if (auto error = OrvoMediaPlayer::errorFromValue(n.userInfo[OrvoMediaPlayer::kErrorKey])) {
                detail = error->domain() + " " + std::to_string(error->code());
            }
            if (const fnd::Value& item = n.userInfo[OrvoMediaPlayer::kPlayerItemKey]; item.isString()) {
                detail = item.stringValue();
            }
        }
        heard.push_back(detail.empty() ? n.name : n.name + " " + detail);
    }

    FakeMediaEngines players;
    std::vector<std::shared_ptr<LoggedFilter>> filters;
    std::shared_ptr<RecordingSessions> daySessions = std::make_shared<RecordingSessions>();
    std::vector<std::string> named;
    std::vector<std::string> heard;
    int completions = 0;
    std::shared_ptr<OrvoMediaPlayer> media;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations;
};

} // namespace directortest
