/*
 * Looks up Music library songs by identifier, preferring the asynchronous lookup and otherwise
 * filtering the songs already read.
 */
#include "app/music/OVMusicEnvironment.h"

#include "app/media/OVMediaItem.h"
#include "platform/foundation/DispatchQueue.h"

#include <unordered_set>

OVMusicEnvironment& OVMusicEnvironment::shared() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* environment = new OVMusicEnvironment();
    return *environment;
}

void OVMusicEnvironment::findMusicLibrarySongs(std::vector<std::string> identifiers,
                                               std::function<void(MusicLibrarySongs)> done) const {
    if (identifiers.empty() || !hasMusicLibrary()) {
        // Queued even though the answer is known, so the callback does not run inside the caller's
        // own call.
        fnd::DispatchQueue::main()->async([done = std::move(done)] { done({}); });
        return;
    }
    if (musicLibrarySongsWithIdentifiers) {
        musicLibrarySongsWithIdentifiers(std::move(identifiers), std::move(done));
        return;
    }
    const std::unordered_set<std::string> wanted(identifiers.begin(), identifiers.end());
    MusicLibrarySongs found;
    for (std::shared_ptr<OVMediaItem>& song : musicLibrarySongs()) {
        if (song && wanted.contains(song->identifier())) {
            std::string identifier = song->identifier();
            // When two songs share an identifier, emplace keeps the first.
            found.emplace(std::move(identifier), std::move(song));
        }
    }
    // The lambda is mutable so that the table can be moved, not copied, into the callback.
    fnd::DispatchQueue::main()->async(
        [done = std::move(done), found = std::move(found)]() mutable { done(std::move(found)); });
}
