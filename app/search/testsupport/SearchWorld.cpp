/*
 * Answers the calls the search makes to stores, catalogue, player and windows, so that a test
 * decides what comes back and when. `services()` builds closures over one `SearchWorld`: searches,
 * logos and logins are parked in lists until the test answers them, playlist questions are
 * answered at once from the fields, and commands are written to the `calls` log. Songs and
 * stations to answer with come from `FakeSong::make` and `makeStation`. The closures keep the
 * world's address, so the world must stay in place and outlive the services it handed out.
 */
#include "app/search/testsupport/SearchWorld.h"

#include "app/media/OVStoreFetchRequest.h"
#include "app/radio/Radio.h"

#include "platform/foundation/Value.h"

namespace search::test {

FakeSong::FakeSong(std::string identifier, std::string name, OVMusicDataStoreType source)
    : identifier_(std::move(identifier)), name_(std::move(name)), source_(source) {}

std::shared_ptr<FakeSong> FakeSong::make(std::string identifier, std::string name, OVMusicDataStoreType source) {
    return std::make_shared<FakeSong>(std::move(identifier), std::move(name), source);
}

// With `holdArtwork` set the completion is parked in `artworkRequests` and the caller waits for
// the test; otherwise the answer is "no picture", given before this returns.
void FakeSong::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    if (holdArtwork) {
        artworkRequests.push_back(std::move(completion));
        return;
    }
    completion(nullptr);
}

// The address is derived from the identifier, so song "7" gives the file address of /music/7.mp3;
// no file is looked for.
void FakeSong::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    completion(fnd::Url::fileURLWithPath("/music/" + identifier_ + ".mp3"));
}

// Built through `Radio::make` from a dictionary, so the station passes through the same reading of
// keys as a dictionary handed to `Radio::make` elsewhere. A logo or description left out still has
// its key, with empty text.
std::shared_ptr<Radio> makeStation(const std::string& permalink, const std::string& name, const std::string& logo,
                                   const std::string& description) {
    return Radio::make(fnd::Value{
        fnd::Dictionary{{"permalink", permalink}, {"name", name}, {"logo", logo}, {"description", description}}});
}

// The fields are read when a closure is called, not when it is made, so a test can change
// `signedIn`, `playing` or `sourceType` after the controller has received its services.
OVSearchServices SearchWorld::services() {
    OVSearchServices s;
    s.radioAvailable = [this] { return signedIn; };
    s.searchRadios = [this](const std::string& text, OVSearchServices::ItemsCompletion completion) {
        calls.push_back("searchRadios " + text);
        // Offline, the completion runs before the caller has received a handle, and the handle is
        // then null. The question is logged but not held, so `radioSearches` does not grow.
        if (offline) {
            completion(std::nullopt);
            return std::shared_ptr<void>();
        }
        // The handle's number is the position the search takes in the list, 0 for the first. The
        // same pointer is held and returned, so a test can compare it with what arrives in
        // `cancelledRadio`.
        auto handle = std::make_shared<int>(static_cast<int>(radioSearches.size()));
        radioSearches.push_back({text, std::move(completion), handle, nullptr});
        return std::static_pointer_cast<void>(handle);
    };
    // Cancelling is merely recorded: the held completion stays in `radioSearches`, so a test can
    // still deliver an answer after the cancel.
    s.cancelRadioSearch = [this](const std::shared_ptr<void>& handle) { cancelledRadio.push_back(handle); };
    s.loadLogo = [this](const std::string& address, OVSearchServices::ImageCompletion completion) {
        logoRequests.push_back({address, std::move(completion)});
    };
    s.showLogin = [this](std::function<void()> signedInCallback) {
        calls.push_back("showLogin");
        logins.push_back(std::move(signedInCallback));
    };
    s.hasMusicLibrary = [this] { return hasLibrary; };
    s.searchLibrarySongs = [this](const std::string& text, OVSearchServices::ItemsCompletion completion) {
        librarySearches.push_back({text, std::move(completion), nullptr, nullptr});
    };
    s.searchStoreItems = [this](const std::string& text, OVSearchServices::ItemsCompletion completion) {
        // The request object is shared between the caller and the held entry, which lets a test
        // look at the very object the search works with.
        auto request = std::make_shared<OVStoreFetchRequest>();
        storeSearches.push_back({text, std::move(completion), nullptr, request});
        return request;
    };
    s.fetchUserPlaylists = [this](OVSearchServices::CollectionsCompletion completion) {
        // An empty list is answered as nullopt, so this closure cannot express "answered, but with
        // no playlists". The two lookups below can: an identifier mapped to an empty list gives an
        // empty answer, an unknown one gives nullopt.
        completion(userPlaylists.empty() ? std::nullopt : std::optional<Collections>(userPlaylists));
    };
    s.storePlaylistsContaining = [this](const std::string& identifier,
                                        OVSearchServices::CollectionsCompletion completion) {
        auto found = storeContaining.find(identifier);
        completion(found == storeContaining.end() ? std::nullopt : std::optional<Collections>(found->second));
    };
    s.libraryPlaylistsContaining = [this](const std::string& identifier,
                                          OVSearchServices::CollectionsCompletion completion) {
        auto found = libraryContaining.find(identifier);
        completion(found == libraryContaining.end() ? std::nullopt : std::optional<Collections>(found->second));
    };
    s.addItemsToPlaylist = [this](Items items, std::shared_ptr<OVDataStoreItemCollection> playlist,
                                  std::function<void()> done) {
        // One line for the whole request: songs 1 and 2 added to playlist P give "addItems P 1 2".
        // It is logged before `done` runs, so it precedes whatever `done` causes.
        std::string line = "addItems " + playlist->identifier();
        for (const auto& item : items) {
            line += " " + item->identifier();
        }
        calls.push_back(line);
        done();
    };
    s.currentSourceType = [this] { return sourceType; };
    s.activeMediaItem = [this] { return activeItem; };
    s.isPlaying = [this] { return playing; };
    s.currentPlayingItem = [this] { return currentItem; };
    s.pausePlayback = [this] { calls.push_back("pause"); };
    s.playSong = [this](std::shared_ptr<OVMediaItem> song) { calls.push_back("playSong " + song->identifier()); };
    s.playStation = [this](std::shared_ptr<OVMediaItem> station) {
        calls.push_back("playStation " + station->identifier());
    };
    s.insertUserUpNext = [this](OVSearchServices::MediaItems items) {
        // Logs the first item alone and takes it with `front()`, so the list must not be empty;
        // the same holds for `appendUserUpNext`.
        calls.push_back("insertUserUpNext " + items.front()->identifier());
    };
    s.appendUserUpNext = [this](OVSearchServices::MediaItems items) {
        calls.push_back("appendUserUpNext " + items.front()->identifier());
    };
    s.showFileDeletedAlert = [this] { calls.push_back("fileDeletedAlert"); };
    s.mainWindow = [this] { return mainWindow; };
    s.refreshLocalPlaylists = [this] { calls.push_back("refreshLocalPlaylists"); };
    s.showLibraryCollection = [this](const std::string& identifier, int16_t type,
                                     const std::optional<OVMediaItemRef>& item) {
        // A missing item is written as "-": identifier P, type 2 and no item give
        // "showLibraryCollection P 2 -".
        calls.push_back("showLibraryCollection " + identifier + " " + std::to_string(type) + " " +
                        (item ? item->identifier : std::string("-")));
    };
    s.osVersionCode = [this] { return osVersion; };
    return s;
}

void SearchWorld::answer(std::vector<Pending>& list, size_t index, std::optional<Items> items) {
    // The completion is copied out first, because running it may start another search that grows
    // this very list and moves its entries. The entry stays in the list, so later indices do not
    // shift; an index past the end throws from `at()`.
    auto completion = list.at(index).completion;
    completion(std::move(items));
}

std::vector<std::string> SearchWorld::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& call : calls) {
        // Searching backwards from position 0 can match at the start alone: "play" finds "playSong
        // 7" and "playStation x", but not a call with "play" further in.
        if (call.rfind(prefix, 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

} // namespace search::test
