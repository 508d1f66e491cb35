#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// One media player the phone can see and drive, behind the interface every adapter shares. The base answers for a
// player that is neither installed nor running; adapters replace the queries they can answer and the commands they
// have. Queries answer from memory (a player's cached state, the music player), never start an application and
// never wait on one. Main thread only.
class OVPlayerBase {
public:
    // The keys of `playerState`.
    static constexpr const char* kPlayerIdentifierKey = "PlayerIdentifier";
    static constexpr const char* kIsPlayingKey = "IsPlaying";
    static constexpr const char* kTrackTitleKey = "TrackTitle";
    static constexpr const char* kIsInstalledKey = "IsInstalled";

    // The commands only some adapters have; ask `hasOperation` before sending one.
    enum class Operation { togglePlayer, gotoNextTrack, gotoPreviousTrack, fastforward, rewind, endRateChange };

    // The application whose automation the user allows or refuses, and the name the refusal's alert shows.
    struct AutomationTarget {
        std::string applicationId;
        std::string displayName;
        bool operator==(const AutomationTarget&) const = default;
    };

    OVPlayerBase() = default;
    explicit OVPlayerBase(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~OVPlayerBase() = default;
    OVPlayerBase(const OVPlayerBase&) = delete;
    OVPlayerBase& operator=(const OVPlayerBase&) = delete;

    // {"PlayerIdentifier", "IsPlaying", "TrackTitle" ("" when unknown), "IsInstalled"}.
    fnd::Value playerState() const;

    // Whether the player's application runs.
    virtual bool isActive() const { return false; }
    // Brings a running player forward; never starts one.
    virtual void activate() {}
    // "" when unknown or not running.
    virtual std::string trackTitle() const { return {}; }
    virtual bool isPlaying() const { return false; }
    virtual bool isInstalled() const { return false; }

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    virtual bool hasOperation(Operation operation) const;
    // Each does nothing unless the adapter has the operation.
    virtual void togglePlayer() {}
    virtual void gotoNextTrack() {}
    virtual void gotoPreviousTrack() {}
    virtual void fastforward() {}
    virtual void rewind() {}
    virtual void endRateChange() {}

    // The program's own player, which needs no permission to be driven.
    virtual bool isOwnPlayer() const { return false; }
    // The application to ask the automation permission about before a command; none: commands are refused
    // without asking (and without an alert), unless this is the own player.
    virtual std::optional<AutomationTarget> automationTarget() const { return std::nullopt; }

private:
    std::string identifier_;
};
