/*
 * Stands in for the engine players, the media items and the queue around an OrvoMediaPlayer, so
 * that a test can steer each outcome and read back what was asked. The factories from services()
 * put every engine player they make into `made` and give it the one shared log, which keeps the
 * order of calls across players. Outcomes are set through public fields such as `status`, and
 * counters and last values are read the same way. At a track's end the fake queue hands over one
 * item, whose address request leads into loadItem. Completions run inside the call that takes
 * them, except a prepare that is held back.
 */
#pragma once

#include "app/director/OrvoMediaPlayer.h"
#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayerDataSource.h"
#include "engine/chain/OrvoAudioPlayer.h"
#include "engine/chain/OrvoPlayerDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace directortest {

// One list of what the engine players were told, in order, across every player made: "<kind>: <call>".
using CallLog = std::shared_ptr<std::vector<std::string>>;

// An engine player for the music player that records what it is handed. It prepares and replaces at once with
// `status` unless `holdPrepare` keeps the completion for `completePrepare`; with `reportsStatus` it tells its delegate
// it plays (4) or paused (5) as an engine does.
class FakeAudioPlayer : public OrvoAudioPlayer {
public:
    explicit FakeAudioPlayer(fnd::Url item, std::string kind = "file", CallLog log = nullptr)
        : item(std::move(item)), kind(std::move(kind)), log_(std::move(log)) {}

    // A `status` of 0 counts as success. The effects and the count are taken even when the
    // completion is held, so `prepares` tells how often it was asked, not how often it finished.
    void prepareWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                            StatusCompletion completion) override {
        record("prepare");
        chain = effects;
        ++prepares;
        if (holdPrepare) {
            // One slot only: a second held prepare replaces the first, whose completion then never
            // runs. Until completePrepare, isPrepared() keeps its earlier answer.
            heldPrepare = std::move(completion);
            return;
        }
        // Set before the completion runs, so a caller that asks isPrepared() from inside it gets
        // the new answer.
        prepared_ = status == 0;
        completion(status);
    }
    // Uses `status` as it is now, not as it was at the prepare, so a test can hold a prepare, set
    // an error and then let it fail.
    void completePrepare() {
        prepared_ = status == 0;
        // The slot is emptied before the call, so a completion that prepares again can fill it
        // anew. A repeated call finds it empty and calls nothing.
        auto completion = std::exchange(heldPrepare, nullptr);
        if (completion) {
            completion(status);
        }
    }
    void play() override {
        record("play");
        // Changed before the report, so a delegate that asks playerStatus() while it is being told
        // already gets 4. Playing does not require a finished prepare.
        playing = true;
        report(4);
    }
    void pause() override {
        record("pause");
        const bool was = playing;
        playing = false;
        // Pausing a player that is not playing is logged but not reported, so the delegate hears 5
        // only after a real change.
        if (was) {
            report(5);
        }
    }
    // Sends no report to the delegate and leaves isPrepared() as it was. `stopped` stays true even
    // if play() follows.
    void stop() override {
        record("stop");
        playing = false;
        stopped = true;
    }
    void muteAllEffects() override {
        record("muteAll");
        ++muteAllCalls;
    }
    void unMuteAllEffects() override {}
    void muteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void unMuteEffect(const std::shared_ptr<OrvoEffect>&) override {}
    void reloadEffects() override {
        record("reloadEffects");
        ++reloads;
    }
    void reloadEffectsWithCompletion(Completion completion) override {
        // Shares the counter with reloadEffects() but writes no log line, so `reloads` can be
        // higher than the number of "reloadEffects" entries.
        ++reloads;
        completion(true);
    }
    void updateSurroundMode(uint64_t mode, Completion completion) override {
        surround = mode;
        completion(true);
    }
    double preampGainFactor() const override { return preamp; }
    void setPreampGainFactor(double factor) override { preamp = factor; }
    uint64_t surroundMode() const override { return surround; }
    void setSurroundMode(uint64_t mode) override { surround = mode; }
    bool isPrepared() const override { return prepared_; }
    // Everything but playing answers 1. After a pause the delegate has heard 5 while this still
    // says 1.
    int64_t playerStatus() const override { return playing ? 4 : 1; }
    std::shared_ptr<OrvoPlayerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OrvoPlayerDelegate>& delegate) override {
        record(delegate ? "delegate" : "delegate dropped");
        delegate_ = delegate;
    }
    bool softRendering() const override { return soft; }
    void setSoftRendering(bool value) override { soft = value; }
    bool requiresDistortionControl() const override { return distortionControl; }
    void setRequiresDistortionControl(bool value) override {
        record(std::string("distortion ") + (value ? "on" : "off"));
        distortionControl = value;
        ++distortionCalls;
    }
    float crossfadeDuration() const override { return crossfadeSeconds; }
    void setCrossfadeDuration(float seconds) override {
        // The cast drops the fraction: 2.7 is logged as "crossfade 2 s", while crossfadeSeconds
        // keeps 2.7.
        record("crossfade " + std::to_string(static_cast<int>(seconds)) + " s");
        crossfadeSeconds = seconds;
    }
    bool enableCrossfade() const override { return crossfade; }
    void setEnableCrossfade(bool value) override {
        record(std::string("crossfade ") + (value ? "on" : "off"));
        crossfade = value;
    }
    void setSystemAudioProfile(int64_t profile) override { systemAudioProfile = profile; }
    void setDeviceProfile(int64_t profile) override { deviceProfile = profile; }
    // Answers at once even with holdPrepare set. A failing `status` still leaves the new address
    // in `item`, and isPrepared() does not change.
    void replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) override {
        record("replace " + url.lastPathComponent());
        item = url;
        completion(status);
    }
    double duration() const override { return 0.0; }
    void seekToTime(double) override {}
    double currentTime() const override { return 0.0; }
    bool playerWideEffectApplied() const override { return true; }

    // The engine's own report, as its delegate hears it.
    void report(int64_t code, std::optional<OrvoPlayerInfo> info = std::nullopt) {
        if (!reportsStatus) {
            return;
        }
        // The lock keeps the delegate alive for the length of the call. If it is already gone, the
        // report is dropped.
        if (auto heard = delegate_.lock()) {
            heard->playerStatusDidChange(code, info);
        }
    }

    fnd::Url item;
    std::string kind;
    int32_t status = 0;
    bool holdPrepare = false;
    bool reportsStatus = true;
    StatusCompletion heldPrepare;
    std::vector<std::shared_ptr<OrvoEffect>> chain;
    int prepares = 0;
    bool playing = false;
    bool stopped = false;
    int muteAllCalls = 0;
    int reloads = 0;
    int distortionCalls = 0;
    double preamp = 0.0;
    uint64_t surround = 0;
    bool soft = false;
    bool distortionControl = false;
    float crossfadeSeconds = 0.0f;
    bool crossfade = false;
    // Empty until the setter is called, which tells "never set" from a profile of 0.
    std::optional<int64_t> systemAudioProfile;
    std::optional<int64_t> deviceProfile;

private:
    void record(const std::string& call) {
        if (log_) {
            log_->push_back(kind + ": " + call);
        }
    }

    CallLog log_;
    std::weak_ptr<OrvoPlayerDelegate> delegate_;
    bool prepared_ = false;
};

// The music player's engine side for tests: every kind of engine player recorded, a helper link that is connected
// or not, the access state and the 'hpac' calls, and the plays counted.
struct FakeMediaEngines {
    // Shared ownership keeps each player here after the code under test lets go of it, so its
    // fields can still be read.
    std::vector<std::shared_ptr<FakeAudioPlayer>> made;
    CallLog log = std::make_shared<std::vector<std::string>>();
    bool helperConnected = false;
    // Players made while set keep their prepare's completion for completePrepare.
    bool holdPrepare = false;
    OVDeviceAccessState access = OVDeviceAccessState::driverUnavailable;
    // "on <device>" / "off <device>" per 'hpac' call.
    std::vector<std::string> hostPlayerStates;
    std::vector<std::string> recordedPlays;

    // The closures hold `this`, so this object must stay in place and outlive whoever uses the
    // services. They read helperConnected and access at each call, so a test may change either
    // after the music player is built.
    OrvoMediaPlayer::Services services() {
        OrvoMediaPlayer::Services s;
        s.helperPlayer = [this](const fnd::Url& url, bool radio) -> std::shared_ptr<OrvoAudioPlayer> {
            // Without a connection no player is made, so `made` and last() stay as they were.
            return helperConnected ? make(url, radio ? "helper radio" : "helper file") : nullptr;
        };
        s.makeFilePlayer = [this](const fnd::Url& url) { return make(url, "file"); };
        s.makeStreamPlayer = [this](const fnd::Url& url) { return make(url, "stream"); };
        s.makeHighResPlayer = [this](const fnd::Url& url, bool) { return make(url, "high-res"); };
        s.isSystemwideEnabled = [this] { return access; };
        s.virtualDeviceId = [] { return hal::ObjectID{77}; };
        s.updateHostPlayerActiveState = [this](bool active, hal::ObjectID device) {
            hostPlayerStates.push_back(std::string(active ? "on " : "off ") + std::to_string(device));
        };
        s.recordPlay = [this](const std::shared_ptr<OVMediaItem>& item) {
            recordedPlays.push_back(item->identifier());
        };
        return s;
    }
    std::shared_ptr<FakeAudioPlayer> last() const { return made.empty() ? nullptr : made.back(); }
    // Empties the list itself rather than replacing the pointer, so players made earlier go on
    // writing where the next call will look.
    std::vector<std::string> takeLog() { return std::exchange(*log, {}); }

private:
    std::shared_ptr<OrvoAudioPlayer> make(const fnd::Url& url, const char* kind) {
        auto player = std::make_shared<FakeAudioPlayer>(url, kind, log);
        // Copied once, so changing it later does not affect players already made. A new player
        // starts with status 0; to make its first prepare fail, hold it, set `status` on last()
        // and call completePrepare.
        player->holdPrepare = holdPrepare;
        made.push_back(player);
        return player;
    }
};

// An item of the media store or a station, answering its play address at once (or never, for none) and counting
// how often it was asked.
class FakeMediaItem : public OVMediaItem {
public:
    FakeMediaItem(std::string identifier, std::optional<fnd::Url> url,
                  OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal)
        : identifier_(std::move(identifier)), url_(std::move(url)), source_(source) {}

    // The file name serves as identifier and name too: "a.wav" gets the path "/music/a.wav". No
    // file is created.
    static std::shared_ptr<FakeMediaItem> song(const std::string& file) {
        return std::make_shared<FakeMediaItem>(file, fnd::Url::fileURLWithPath("/music/" + file));
    }
    static std::shared_ptr<FakeMediaItem> station(const std::string& name) {
        return std::make_shared<FakeMediaItem>(name, fnd::Url::parse("https://radio.example/" + name),
                                               OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
    }

    std::string identifier() const override { return identifier_; }
    std::string name() const override { return identifier_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return source_; }
    std::optional<std::string> albumName() const override { return std::nullopt; }
    std::optional<std::string> artistName() const override { return std::nullopt; }
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override { completion(nullptr); }
    void requestAvailability(std::function<void(bool)> completion) override { completion(true); }
    // The completion runs before this returns. With no address it is called with nullopt, and the
    // request is counted all the same.
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override {
        ++urlRequests;
        completion(url_);
    }
    void requestDuration(std::function<void(double)> completion) override { completion(0.0); }

    const std::optional<fnd::Url>& url() const { return url_; }

    int urlRequests = 0;

private:
    std::string identifier_;
    std::optional<fnd::Url> url_;
    OVMusicDataStoreType source_;
};

// A queue the player asks at the end of a track: it has `next` to play (or nothing) and loads it into the player
// as the real queue does.
class FakePlayerDataSource : public OVMusicPlayerDataSource {
public:
    explicit FakePlayerDataSource(std::weak_ptr<OrvoMediaPlayer> player) : player_(std::move(player)) {}

    // Only looks: the item stays in `next` until playNext() takes it.
    bool canPlayNext() override {
        ++asked;
        return next != nullptr;
    }
    std::shared_ptr<OVMediaItem> playNext() override {
        // Taken out before the checks, so each item is handed over once and is used up even when
        // the player is gone. A test sets `next` again for another track.
        auto item = std::exchange(next, nullptr);
        auto player = player_.lock();
        if (!item || !player) {
            return nullptr;
        }
        // Read before the new item becomes active; afterwards it would name the new item, and
        // loadItem would get the same item as both current and previous.
        const auto previous = player->activeMediaItem();
        player->setActiveMediaItem(item);
        // Holds the player strongly, so an item that answers later still finds it alive.
        item->requestPlayURL([player, item, previous](std::optional<fnd::Url> url) {
            if (url) {
                // Starts playback at once and passes an empty completion.
                player->loadItem(*url, item, true, {}, previous);
            }
        });
        // Counts items handed over, also one without an address, which becomes active but is never
        // loaded.
        ++played;
        return item;
    }

    std::shared_ptr<OVMediaItem> next;
    int asked = 0;
    int played = 0;

private:
    // Weak, so this queue does not keep the player alive; playNext() answers null once it is gone.
    std::weak_ptr<OrvoMediaPlayer> player_;
};

} // namespace directortest
