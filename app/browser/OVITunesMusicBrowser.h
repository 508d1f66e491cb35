#pragma once

#include "app/browser/OVITunesLibraryVM.h"
#include "app/browser/OVPlaylistMusicBrowser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVITunesMusicBrowserRootColumn;
class OViTunesLibrary;

// The browser of the user's Music library (source 4): its view model, the Music section of the source outline
// (OVITunesMusicBrowserRootColumn), the albums column for the "Albums" entry and a song list for a playlist.
//
// The library is read-only, so the song list's edits can only be about the user's own playlists: the five that
// make sense here (a new playlist, songs added to the shown, dropped, a chosen playlist, songs by identifier) go to
// the controller, which is the browser's delegate and hands them to the local library; the controller answers
// them as an OVMusicLocalLibraryAction. With the controller gone they do nothing.
//
// Make it through OVMusicBrowser::make<OVITunesMusicBrowser>(services). Main thread only.
class OVITunesMusicBrowser : public OVPlaylistMusicBrowser {
public:
    static constexpr double kAlbumsColumnMaxWidth = 200.0;

    // What the browser works with; an empty member takes the program's own.
    struct Services {
        // Handed to the view model.
        OVITunesLibraryVM::Services libraryVM;
        // Makes the column that lists a playlist's songs (empty: the song list column).
        std::function<Column()> makeSongList;
    };

    explicit OVITunesMusicBrowser(Services services = {});
    ~OVITunesMusicBrowser() override;

    // The first column while it is the Music section, else nullptr.
    std::shared_ptr<OVITunesMusicBrowserRootColumn> rootColumn() const;
    std::shared_ptr<OVITunesLibraryVM> iTunesLibraryVM() const;

    // ---- The browser's operations.
    OVMusicDataStoreType sourceType() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeITunes; }
    std::shared_ptr<OVMusicLibraryVM> makeLibraryVM() override;
    Column makeRootColumn() override;
    // "Albums": the albums column; another root entry: a plain column; anything else: the song list.
    Column makeColumn(const OVLibraryItem& item) override;
    // The identifier of a store item or root entry.
    std::optional<std::string> columnKey(const OVLibraryItem& item) override;
    // Selects the playlist with the identifier; when the library has none such, its first playlist.
    void selectRoot(const std::string& identifier, const OVLibraryItem& item) override;

    // ---- The song list's editing requests, forwarded to the controller.
    void createPlaylist(std::function<void(Playlist)> completion) override;
    void addFiles(const MediaItems& items) override;
    void importDroppedFiles(const MediaItems& items, int64_t row) override;
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override;
    void addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers, const Playlist& playlist) override;

private:
    std::weak_ptr<OVITunesMusicBrowser> weakSelf();
    // The controller's side of the editing requests; nullptr when it is gone or does not take them.
    std::shared_ptr<OVMusicLocalLibraryAction> forwardTarget() const;
    std::shared_ptr<OViTunesLibrary> library() const;

    Services services_;
};
