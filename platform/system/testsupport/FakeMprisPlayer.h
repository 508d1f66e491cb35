#pragma once

#include "platform/system/testsupport/BusServiceThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys::test {

// A media player on a test's private bus as the MPRIS interfaces show it ("org.mpris.MediaPlayer2.<name>" at
// /org/mpris/MediaPlayer2): it answers its properties from a script the test sets, logs every method call and
// property write, follows its own transport commands as a player would, and announces what changed. The name leaves
// the bus with the object.
class FakeMprisPlayer {
public:
    struct Script {
        std::string identity = "Fake Player";
        std::string desktopEntry;
        bool canRaise = true;
        std::string playbackStatus = "Stopped";
        std::string trackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
        std::string title;
        std::vector<std::string> artists;
        std::string album;
        std::string artUrl;
        // In microseconds.
        int64_t length = 0;
        int64_t position = 0;
        double rate = 1.0;
        double minimumRate = 1.0;
        double maximumRate = 1.0;
        double volume = 1.0;
        bool canControl = true;
        bool canPlay = true;
        bool canPause = true;
        bool canGoNext = true;
        bool canGoPrevious = true;
        bool canSeek = true;
        // False: method calls get no answer at all, as from a player that hangs.
        bool answersCalls = true;
    };

    // `name` is the part after "org.mpris.MediaPlayer2.".
    FakeMprisPlayer(const std::string& address, const std::string& name);
    FakeMprisPlayer(const std::string& address, const std::string& name, Script script);
    ~FakeMprisPlayer();
    FakeMprisPlayer(const FakeMprisPlayer&) = delete;
    FakeMprisPlayer& operator=(const FakeMprisPlayer&) = delete;

    // Connected and owning its name.
    bool ready() const { return ready_; }
    const std::string& busName() const { return busName_; }
    // The connection's unique name (":1.7").
    std::string uniqueName();

    // Calls and writes in order, e.g. "PlayPause", "Seek 5000000", "SetPosition /t/1 0", "Set Volume 1",
    // "OpenUri file:///a.mp3", "Raise". Property reads are not logged.
    std::vector<std::string> calls();
    Script script();
    // Changes the script; every property whose value changed is announced, one PropertiesChanged per interface.
    void update(const std::function<void(Script&)>& change);
    // Announces nothing: for a player whose state moved on without telling (Position, or a test of a missed signal).
    void updateSilently(const std::function<void(Script&)>& change);

    struct State;

private:
    std::string busName_;
    std::shared_ptr<State> state_;
    std::unique_ptr<BusServiceThread> service_;
    bool ready_ = false;
};

} // namespace sys::test
