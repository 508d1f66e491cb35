/*
 * Lets a test freeze a library read halfway through. Each read copies the scripted contents,
 * counts itself and then stops in passGate while the gate is closed. One mutex guards the flag and
 * the counters, and one condition variable serves both the test waiting for readers and the
 * readers waiting for the gate.
 */
#include "app/media/testsupport/GatedMusicLibrary.h"

#include <chrono>

namespace media::test {

GatedMusicLibrary::~GatedMusicLibrary() {
    openGate();
}

void GatedMusicLibrary::closeGate() {
    std::lock_guard lock(gateMutex_);
    closed_ = true;
}

void GatedMusicLibrary::openGate() {
    {
        std::lock_guard lock(gateMutex_);
        closed_ = false;
    }
    gateChanged_.notify_all();
}

bool GatedMusicLibrary::waitForHeldReads(int count, double seconds) const {
    std::unique_lock lock(gateMutex_);
    return gateChanged_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return held_ >= count; });
}

int GatedMusicLibrary::itemReads() const {
    std::lock_guard lock(gateMutex_);
    return itemReads_;
}

int GatedMusicLibrary::playlistReads() const {
    std::lock_guard lock(gateMutex_);
    return playlistReads_;
}

void GatedMusicLibrary::passGate() const {
    std::unique_lock lock(gateMutex_);
    if (!closed_) {
        return;
    }
    // held_ only grows, even when the gate reopens, so a test that holds a second read later must
    // wait for 2, not 1.
    ++held_;
    gateChanged_.notify_all();
    gateChanged_.wait(lock, [&] { return !closed_; });
}

std::vector<LibraryMediaItem> GatedMusicLibrary::allMediaItems() const {
    std::vector<LibraryMediaItem> items = ScriptedMusicLibrary::allMediaItems();
    {
        // Counted before the gate, so once waitForHeldReads has seen this read, itemReads already
        // includes it.
        std::lock_guard lock(gateMutex_);
        ++itemReads_;
    }
    passGate();
    return items;
}

std::vector<LibraryPlaylist> GatedMusicLibrary::allPlaylists() const {
    std::vector<LibraryPlaylist> playlists = ScriptedMusicLibrary::allPlaylists();
    {
        std::lock_guard lock(gateMutex_);
        ++playlistReads_;
    }
    passGate();
    return playlists;
}

} // namespace media::test
