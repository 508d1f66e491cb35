#pragma once

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sys {

// A media player offered to the desktop (its sound menu, media keys, other remote controls) through MPRIS: the
// name "org.mpris.MediaPlayer2.<name>", or "<that>.instance<pid>" while another process holds it, with the object
// /org/mpris/MediaPlayer2 and its root and Player interfaces. The owner tells it what plays; it answers the
// desktop's reads from that and hands the desktop's requests to the owner's handlers on the main queue. Requests
// a capability forbids never reach a handler. Lives on the main run loop.
class MprisPlayerService {
public:
    static constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    enum class PlaybackStatus { Playing, Paused, Stopped };
    enum class Command { Raise, Play, Pause, PlayPause, Stop, Next, Previous };

    struct Metadata {
        // The owner's own key for the track; exported as an object path made from it.
        std::string trackId;
        std::string title;
        std::vector<std::string> artists;
        std::string album;
        // Microseconds; 0 while unknown (then left out).
        int64_t length = 0;
        // Only file, http and https addresses are passed on.
        std::string artUrl;

        bool operator==(const Metadata&) const = default;
    };

    struct Capabilities {
        bool canControl = true;
        bool canPlay = true;
        bool canPause = true;
        bool canGoNext = true;
        bool canGoPrevious = true;
        bool canSeek = false;

        bool operator==(const Capabilities&) const = default;
    };

    struct Handlers {
        std::function<void(Command)> command;
        // A relative move in microseconds (only with canSeek).
        std::function<void(int64_t offset)> seek;
        // An absolute position in microseconds within the current track (only with canSeek).
        std::function<void(int64_t position)> setPosition;
        // A volume the desktop asks for, already within 0–1. The exported volume changes only through setVolume.
        std::function<void(double volume)> volume;
    };

    struct Options {
        // The session bus; empty: the user's (DBUS_SESSION_BUS_ADDRESS).
        std::string busAddress;
        // The last part of the bus name, e.g. "orvo3d".
        std::string name;
        std::string identity;
        // The desktop entry's name without ".desktop".
        std::string desktopEntry;
        bool canRaise = true;
        Capabilities capabilities;
    };

    // Connects and asks for the name; the answer comes later (busName() stays empty until the name is held). Fails
    // only when the bus cannot be reached or the object cannot be exported.
    static fnd::Expected<std::unique_ptr<MprisPlayerService>> start(const Options& options, Handlers handlers);
    ~MprisPlayerService();
    MprisPlayerService(const MprisPlayerService&) = delete;
    MprisPlayerService& operator=(const MprisPlayerService&) = delete;

    // The bus name held; empty until the bus granted one (or when it granted none).
    const std::string& busName() const;
    // Called on the main queue once the bus answered the name request: the name held, or empty when none was.
    void setNameHandler(std::function<void(const std::string& busName)> handler);

    // Each setter tells the desktop (PropertiesChanged) only when the value really changed.
    void setPlaybackStatus(PlaybackStatus status);
    // None: empty metadata (nothing loaded).
    void setMetadata(std::optional<Metadata> metadata);
    // Clamped to 0–1; a value that is not a number is ignored.
    void setVolume(double volume);
    void setCapabilities(Capabilities capabilities);
    // The playing position in microseconds as it advances; the desktop reads it when it wants it, it is never
    // signalled.
    void setPosition(int64_t position);
    // A jump in the playing position (a seek, a track restarted): tells the desktop through Seeked.
    void seeked(int64_t position);

    PlaybackStatus playbackStatus() const;
    double volume() const;

    struct State;

private:
    explicit MprisPlayerService(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace sys
