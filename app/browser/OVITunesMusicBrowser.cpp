/*
 * Builds the columns for the user's Music library and keeps its outline on a valid playlist. An
 * item picked in the outline is turned into an albums column, a plain column or a song list,
 * depending on whether it is a root entry and which one. Restoring a selection may need a library
 * read, so that path can finish after the call has returned and holds the browser weakly. Edits
 * from the song list are not handled here but passed to the delegate, if it takes them.
 */
#include "app/browser/OVITunesMusicBrowser.h"

#include "app/browser/OVITunesMusicBrowserRootColumn.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OViTunesAlbumsColumn.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesPlaylistCollection.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>

OVITunesMusicBrowser::OVITunesMusicBrowser(Services services) : services_(std::move(services)) {}

OVITunesMusicBrowser::~OVITunesMusicBrowser() = default;

// Needs the browser to be owned by a shared_ptr already: shared_from_this() throws otherwise, so
// this cannot be used in the constructor.
std::weak_ptr<OVITunesMusicBrowser> OVITunesMusicBrowser::weakSelf() {
    return std::static_pointer_cast<OVITunesMusicBrowser>(shared_from_this());
}

std::shared_ptr<OVITunesMusicBrowserRootColumn> OVITunesMusicBrowser::rootColumn() const {
    return columns().empty() ? nullptr : std::dynamic_pointer_cast<OVITunesMusicBrowserRootColumn>(columns().front());
}

std::shared_ptr<OVITunesLibraryVM> OVITunesMusicBrowser::iTunesLibraryVM() const {
    return std::dynamic_pointer_cast<OVITunesLibraryVM>(libraryVM());
}

// Null until there is a view model. Asking may also be what makes the view model take its library,
// as it does so on first use.
std::shared_ptr<OViTunesLibrary> OVITunesMusicBrowser::library() const {
    auto vm = iTunesLibraryVM();
    return vm ? vm->iTunesLibrary() : nullptr;
}

// ---- The browser's operations.

std::shared_ptr<OVMusicLibraryVM> OVITunesMusicBrowser::makeLibraryVM() {
    return std::make_shared<OVITunesLibraryVM>(services_.libraryVM);
}

OVMusicBrowser::Column OVITunesMusicBrowser::makeRootColumn() {
    auto column = std::make_shared<OVITunesMusicBrowserRootColumn>();
    placeRootColumn(*column);
    return column;
}

OVMusicBrowser::Column OVITunesMusicBrowser::makeColumn(const OVLibraryItem& item) {
    auto root = std::dynamic_pointer_cast<OVLocalLibraryRootItem>(item);
    // A null item fails the cast as well and so goes the way of a playlist.
    if (!root) {
        return makeSongList(item, services_.makeSongList);
    }
    Column column;
    if (root->itemIdentifier() == OVITunesLibraryVM::kAlbums) {
        column = OViTunesAlbumsColumn::make();
        column->maxColumnWidth = static_cast<float>(kAlbumsColumnMaxWidth);
        // The cap must be set first. A column that starts 260 wide is cut to 200, one that starts
        // at 180 keeps its width.
        column->columnWidth = std::min(column->columnWidth, column->maxColumnWidth);
    } else {
        column = std::make_shared<OVMusicLibraryColumn>();
    }
    placeColumn(*column, item);
    return column;
}

std::optional<std::string> OVITunesMusicBrowser::columnKey(const OVLibraryItem& item) {
    return item ? std::optional<std::string>(item->identifier()) : std::nullopt;
}

void OVITunesMusicBrowser::selectRoot(const std::string& identifier, const OVLibraryItem& item) {
    // Done before looking for the column, so the choice is recorded even when there is no Music
    // section to show it in.
    if (item) {
        setSelectedItem(item);
    }
    auto root = rootColumn();
    if (!root) {
        return;
    }
    if (root->outlineView) {
        root->outlineView->setSelectable(true);
    }
    // The mapping holds the rows built by the last showItems, so a playlist that is not listed
    // there counts as gone. The section's header is not in it either.
    if (root->itemNodeMapping.count(identifier) != 0) {
        root->selectPlaylist(identifier);
        return;
    }
    // The remembered playlist is gone (or was never in this library): the library's first one takes its place.
    std::shared_ptr<OViTunesLibrary> source = library();
    if (!source || !source->hasLibrary()) {
        return;
    }
    source->fetchPlaylists([weak = weakSelf()](std::optional<OViTunesLibrary::Playlists> playlists) {
        if (!playlists || playlists->empty() || !playlists->front()) {
            return;
        }
        // The text is copied out because the playlists belong to this callback, while the block
        // below runs later.
        std::string first = playlists->front()->identifier();
        // The cache answers on the spot, a read on the main queue; the outline is touched on the main queue only.
        fnd::DispatchQueue::main()->async([weak, first = std::move(first)] {
            // Both the browser and its first column are looked up anew, since either may have gone
            // while the block was waiting.
            auto self = weak.lock();
            if (auto column = self ? self->rootColumn() : nullptr) {
                column->selectPlaylist(first);
            }
        });
    });
}

// ---- The song list's editing requests.

std::shared_ptr<OVMusicLocalLibraryAction> OVITunesMusicBrowser::forwardTarget() const {
    return std::dynamic_pointer_cast<OVMusicLocalLibraryAction>(delegate());
}

void OVITunesMusicBrowser::createPlaylist(std::function<void(Playlist)> completion) {
    if (auto target = forwardTarget()) {
        target->createPlaylist(std::move(completion));
    } else if (completion) {
        // No playlist can be made; the caller is not left waiting for one.
        completion(nullptr);
    }
}

// Without a target the request is dropped silently: unlike createPlaylist there is no completion
// to answer. The same holds for the three requests below.
void OVITunesMusicBrowser::addFiles(const MediaItems& items) {
    if (auto target = forwardTarget()) {
        target->addFiles(items);
    }
}

void OVITunesMusicBrowser::importDroppedFiles(const MediaItems& items, int64_t row) {
    if (auto target = forwardTarget()) {
        target->importDroppedFiles(items, row);
    }
}

void OVITunesMusicBrowser::addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) {
    if (auto target = forwardTarget()) {
        target->addItemsToPlaylist(items, playlist);
    }
}

void OVITunesMusicBrowser::addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers,
                                                          const Playlist& playlist) {
    if (auto target = forwardTarget()) {
        target->addItemsToPlaylistByIdentifier(identifiers, playlist);
    }
}
