/*
 * Installs three lookups in the shared music environment that answer from a fixed set of songs and
 * playlists. Each works out its answer during the call and delivers it through the main queue, so
 * a test has to let that queue run before it sees a result. Create it after MusicQueueTestHome,
 * whose constructor replaces the whole environment and would remove the lookups.
 */
#include "app/music/testsupport/ScopedMusicLibrary.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/testsupport/MusicQueueFixtures.h"
#include "platform/foundation/DispatchQueue.h"

namespace music::test {

ScopedMusicLibrary::ScopedMusicLibrary(const Ids& songs, std::map<std::string, Ids> playlists) {
    // Songs and playlists are held by shared pointers that the lookups capture, so a copy of a
    // lookup stays usable after this object is gone.
    auto library = std::make_shared<OVMusicEnvironment::MusicLibrarySongs>();
    for (const std::string& id : songs) {
        library->emplace(id, QueueTestSong::make(id, OVMusicDataStoreType::OVMusicDataStoreTypeITunes));
    }
    auto lists = std::make_shared<std::map<std::string, Ids>>(std::move(playlists));

    OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    environment.musicLibrarySongsWithIdentifiers =
        [library](std::vector<std::string> identifiers,
                  std::function<void(OVMusicEnvironment::MusicLibrarySongs)> done) {
            OVMusicEnvironment::MusicLibrarySongs found;
            for (const std::string& id : identifiers) {
                // Unknown identifiers are left out: with songs a and b, asking for a and x gives
                // only a.
                if (auto song = library->find(id); song != library->end()) {
                    found.emplace(id, song->second);
                }
            }
            fnd::DispatchQueue::main()->async([done, found] { done(found); });
        };
    environment.musicLibraryCollection = [lists](std::string identifier,
                                                 std::function<void(std::shared_ptr<OVDataStoreItemCollection>)> done) {
        // Stays null for an unknown playlist, and that null is still delivered, so the caller gets
        // an answer either way.
        std::shared_ptr<OVDefaultItemCollection> found;
        if (lists->contains(identifier)) {
            found = std::make_shared<OVDefaultItemCollection>();
            found->setIdentifier(identifier);
            found->setItemName("List " + identifier);
            found->setMediaSource(OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
        }
        fnd::DispatchQueue::main()->async([done, found] { done(found); });
    };
    environment.musicLibraryCollectionItems =
        [library, lists](std::string identifier,
                         std::function<void(std::optional<OVMusicEnvironment::MusicLibraryItems>)> done) {
            // No value means the playlist is unknown; an empty list means it exists without songs.
            // Playlist order is kept and identifiers missing from the library are skipped, so a,
            // x, b gives a, b.
            std::optional<OVMusicEnvironment::MusicLibraryItems> items;
            if (auto list = lists->find(identifier); list != lists->end()) {
                items.emplace();
                for (const std::string& id : list->second) {
                    if (auto song = library->find(id); song != library->end()) {
                        items->push_back(song->second);
                    }
                }
            }
            fnd::DispatchQueue::main()->async([done, items] { done(items); });
        };
}

// Clears the three lookups instead of putting earlier ones back, so only one library should be
// installed at a time.
ScopedMusicLibrary::~ScopedMusicLibrary() {
    OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    environment.musicLibrarySongsWithIdentifiers = nullptr;
    environment.musicLibraryCollection = nullptr;
    environment.musicLibraryCollectionItems = nullptr;
}

} // namespace music::test
