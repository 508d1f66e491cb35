#pragma once

#include "platform/media/ScriptedMusicLibrary.h"

#include <condition_variable>
#include <mutex>

namespace media::test {

// A scripted Music library whose reads a test can count and hold. A read takes the scripted contents first and
// then, while the gate is closed, waits for it to open: a held read answers with what was scripted when it began,
// as a read that raced a change of the library would.
class GatedMusicLibrary : public ScriptedMusicLibrary {
public:
    using ScriptedMusicLibrary::ScriptedMusicLibrary;
    ~GatedMusicLibrary() override;

    void closeGate();
    void openGate();
    // Waits until `count` reads in all are held at the closed gate; false when none came within a bound only a
    // fault reaches.
    bool waitForHeldReads(int count = 1, double seconds = 60) const;

    int itemReads() const;
    int playlistReads() const;

    std::vector<LibraryMediaItem> allMediaItems() const override;
    std::vector<LibraryPlaylist> allPlaylists() const override;

private:
    void passGate() const;

    mutable std::mutex gateMutex_;
    mutable std::condition_variable gateChanged_;
    bool closed_ = false;
    mutable int held_ = 0;
    mutable int itemReads_ = 0;
    mutable int playlistReads_ = 0;
};

} // namespace media::test
