#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace music::test {

// A Music library for the queue's tests, installed in OVMusicEnvironment's lookups while it lives: songs of source 4
// by identifier, and playlists (source 4) of some of them. Every lookup answers on the main queue, as the program's
// library does once it has read.
class ScopedMusicLibrary {
public:
    using Ids = std::vector<std::string>;

    // A playlist is shown as "List <identifier>".
    explicit ScopedMusicLibrary(const Ids& songs, std::map<std::string, Ids> playlists = {});
    ~ScopedMusicLibrary();
    ScopedMusicLibrary(const ScopedMusicLibrary&) = delete;
    ScopedMusicLibrary& operator=(const ScopedMusicLibrary&) = delete;
};

} // namespace music::test
