#pragma once

#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryVM.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class DispatchQueue;
}
class OViTunesLibrary;
class OViTunesPlaylistCollection;
class OVLocalLibraryVM;

// The view model of the Music-library source: the section's root entry and the library's playlists, the songs of
// the chosen playlist (held in memory, so they come at once), the play request for a chosen song and the song
// column's questions (the user's own playlists come from the local library's view model).
//
// The sources are reported half a second after the playlists arrive. A library that did not open still reports:
// the root entry alone, so the controller's count of sources finishes. Each root load starts from an empty list.
// While the library's music folder is scanned its rows grow: the playlists are read again (the first change at once,
// then after an interval that starts at kRowsRefreshInterval and doubles up to kLongestRowsRefreshInterval) and the
// chosen playlist's songs shown afresh. Once the scan's rows are shown, the memory the reads freed is handed back.
//
// Main thread only; make it through std::make_shared (its completions hold it weakly).
class OVITunesLibraryVM : public OVMusicLibraryVM, public OVMusicColumnActionSource {
public:
    static constexpr const char* kMyLibrary = "My Library";
    static constexpr const char* kAlbums = "Albums";
    // The root entry's title keys: the newer platforms' and the older ones'.
    static constexpr const char* kMusicTitle = "Music";
    static constexpr const char* kITunesMusicTitle = "iTunes Music";
    // Platform version (major × 100 + minor) from which the newer title is used.
    static constexpr int kMusicTitleSince = 1015;
    // This platform's version in that count.
    static constexpr int kPlatformVersion = 2600;
    static constexpr double kSourcesReportDelay = 0.5;
    static constexpr double kRowsRefreshInterval = 1.0;
    static constexpr double kLongestRowsRefreshInterval = 8.0;

    // What the view model works with; an empty member takes the program's own.
    struct Services {
        // The library (empty: OViTunesLibrary::shared()).
        std::function<std::shared_ptr<OViTunesLibrary>()> library;
        // Pauses the player (empty: the shared player view model's).
        std::function<void()> pausePlayback;
        // Where root lists are built and durations summed (empty: the default-quality global queue).
        std::shared_ptr<fnd::DispatchQueue> workQueue;
        // The platform version as major × 100 + minor (empty: kPlatformVersion).
        std::optional<int> systemVersion;
    };

    explicit OVITunesLibraryVM(Services services = {});
    ~OVITunesLibraryVM() override;

    // The collection whose songs were loaded last; the playlist a play request names.
    const OVLibraryItem& selectedParentItem() const { return selectedParentItem_; }
    // The sources last built: the root entry, then the playlists.
    const OVLibraryItems& sourceItems() const { return sourceItems_; }
    // The library, taken on first use.
    std::shared_ptr<OViTunesLibrary> iTunesLibrary();
    // The local library's view model, which answers the column's playlist requests; set by the controller.
    std::shared_ptr<OVLocalLibraryVM> localLibraryVM() const { return localLibraryVM_.lock(); }
    void setLocalLibraryVM(std::weak_ptr<OVLocalLibraryVM> vm) { localLibraryVM_ = std::move(vm); }
    // The section's root entry, titled for this platform.
    std::shared_ptr<OVLocalLibraryRootItem> makeRootItem() const;

    // ---- Overrides of the base.
    // Reloads the library and builds the sources afresh.
    void loadRootItems() override;
    // A store item or the "Albums" root entry goes to the delegate; the "My Library" entry and the rest do not.
    void selectItem(const OVLibraryItem& item) override;
    // Posts "OVPlayTriggerNotification" with the item and, when one was loaded, the playlist.
    void playItem(const OVLibraryItem& item) override;
    void pausePlayback() override;
    // A Music-library collection: its songs are finished at once and it becomes the selected parent. No token.
    LoadRequest makeLoadRequest(const OVLibraryItem& parent) override;

    // ---- The column's action source.
    int64_t sortType() override { return 0; }
    void fetchPlaylists(PlaylistsCompletion completion) override;
    void setSortType(int64_t /*sortType*/) override {}
    // The items' summed lengths as "%d min %d sec" / "%d hr %d min %d sec", on the main queue.
    void totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) override;

private:
    std::weak_ptr<OVITunesLibraryVM> weakSelf();
    // Hands the sources to the delegate after the delay, unless a newer root load started meanwhile.
    void reportSourcesLater(uint64_t generation);
    // The library's rows grew: read the playlists again, unless a read or its interval is still running.
    void libraryRowsDidChange();
    void showRefreshedPlaylists(const std::vector<std::shared_ptr<OViTunesPlaylistCollection>>& playlists);

    Services services_;
    OVLibraryItem selectedParentItem_;
    std::shared_ptr<OViTunesLibrary> iTunesLibrary_;
    OVLibraryItems sourceItems_;
    std::weak_ptr<OVLocalLibraryVM> localLibraryVM_;
    // Counts root loads; the report of an older one is dropped.
    uint64_t rootGeneration_ = 0;
    // Whether the first root list went to the delegate: changes before it wait for it.
    bool rootReported_ = false;
    bool refreshing_ = false;
    bool refreshPending_ = false;
    // The last rows notice said the scan ended.
    bool scanEnded_ = false;
    double refreshInterval_ = kRowsRefreshInterval;
    std::shared_ptr<fnd::NotificationCenter::Observation> rowsObservation_;
};
