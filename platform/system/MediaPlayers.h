#pragma once

#include "platform/foundation/Expected.h"
#include "platform/system/InstalledApplications.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sys {

class AutomationPermission;

// The media players of the desktop session that offer themselves on the session bus ("org.mpris.MediaPlayer2.*"),
// kept current by the bus's name changes and each player's property changes, so that what a player is doing is
// answered from memory, never by a call to it. Commands go out without waiting, each bounded to one second, and
// answer on the main queue. Nothing here starts an application except `launchWithConsent`, and that only after the
// automation permission said yes. Lives on the main run loop; `players()` may be read from any thread.
class MediaPlayers {
public:
    static constexpr const char* kPlaying = "Playing";
    static constexpr const char* kPaused = "Paused";
    static constexpr const char* kStopped = "Stopped";

    struct Player {
        // "org.mpris.MediaPlayer2.vlc" and the connection that owns it (":1.42").
        std::string busName;
        std::string owner;
        pid_t processIdentifier = 0;
        std::string identity;
        // The desktop entry's id without ".desktop"; "" when the player names none.
        std::string desktopEntry;
        bool canRaise = false;
        std::string playbackStatus = kStopped;
        std::string trackId;
        std::string title;
        std::vector<std::string> artists;
        std::string album;
        // In microseconds; 0 when unknown.
        int64_t length = 0;
        double rate = 1.0;
        double minimumRate = 1.0;
        double maximumRate = 1.0;
        double volume = 1.0;
        bool canControl = false;
        bool canPlay = false;
        bool canPause = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canSeek = false;

        bool isPlaying() const { return playbackStatus == kPlaying; }
    };
    // One immutable listing, replaced as a whole when anything in it changes.
    using List = std::shared_ptr<const std::vector<Player>>;
    using Completion = std::function<void(fnd::Status status)>;

    struct Options {
        // The session bus; empty: the user's.
        std::string sessionBusAddress;
        // Where `isInstalled` and `launchWithConsent` find desktop entries.
        InstalledApplications installed{};
        // Players owned by this process id are left out: the program's own exported player is not an outside one.
        // Unset: this process. Tests whose fake players run inside the test give 0, which leaves none out.
        std::optional<pid_t> ownProcess{};
        // Unset: the shared one.
        AutomationPermission* permission = nullptr;
    };

    static fnd::Expected<std::unique_ptr<MediaPlayers>> start(Options options);
    ~MediaPlayers();
    MediaPlayers(const MediaPlayers&) = delete;
    MediaPlayers& operator=(const MediaPlayers&) = delete;

    // The players listed so far, in the order their names were first seen.
    List players() const;
    std::optional<Player> player(std::string_view busName) const;
    // The running player whose desktop entry is `desktopId`.
    std::optional<Player> playerForDesktopEntry(std::string_view desktopId) const;
    // Called on the main queue after the list or a player's properties changed.
    void setChangeHandler(std::function<void()> handler);

    // Transport commands. A player no longer listed answers ENOENT without a call; a refused or unanswered call
    // answers its error.
    void play(std::string_view busName, Completion completion = {});
    void pause(std::string_view busName, Completion completion = {});
    void playPause(std::string_view busName, Completion completion = {});
    void stop(std::string_view busName, Completion completion = {});
    void next(std::string_view busName, Completion completion = {});
    void previous(std::string_view busName, Completion completion = {});
    void seek(std::string_view busName, int64_t offsetMicroseconds, Completion completion = {});
    // Sent within 0..1, so that no player is made louder than its full volume through us; NaN is refused.
    void setVolume(std::string_view busName, double volume, Completion completion = {});
    // Sent within the player's [MinimumRate, MaximumRate]; a rate that would end as 0 (the players' pause) or NaN is
    // refused with EINVAL.
    void setRate(std::string_view busName, double rate, Completion completion = {});
    // The player's position in microseconds, asked of it now: players do not announce it.
    void position(std::string_view busName, std::function<void(fnd::Expected<int64_t> position)> completion);

    // Whether any of these desktop entries is installed. Reads the entries; starts nothing.
    bool isInstalled(const std::vector<std::string>& desktopIds) const;
    // Brings a running player forward (Raise).
    void activate(std::string_view busName, Completion completion = {});
    // Brings forward the running player of `desktopId`; when none runs, asks the automation permission (prompting
    // the user if nothing is stored) and starts the application only when it answers Authorized. Anything else
    // answers EPERM and starts nothing.
    void launchWithConsent(const std::string& desktopId, Completion completion = {});

    struct State;

private:
    explicit MediaPlayers(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace sys
