// The local library section's drops: files from the desktop, songs dragged from a local song list ("CustomType")
// and songs dragged from the Music library ("iTunesCustomType"). A drop is offered only where it would add
// something: onto a collection that takes it, with an editor to send it to and a pasteboard whose contents read.

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLibraryRootItem.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/media/OVDragAndDropService.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesLibrary.h"

#include "platform/ui/Pasteboard.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr const char* kCustomType = "CustomType";
constexpr const char* kITunesCustomType = "iTunesCustomType";
constexpr const char* kAllSongs = "All Songs";

// The songs of the collection with these identifiers, in the identifiers' order (a repeated one once per mention).
OVMusicLocalLibraryAction::MediaItems songsInOrder(const std::vector<std::string>& identifiers,
                                                   const OViTunesItemCollection& collection) {
    const std::unordered_set<std::string> wanted(identifiers.begin(), identifiers.end());
    std::unordered_map<std::string, std::shared_ptr<OVMediaItem>> found;
    if (collection.itemCollection()) {
        for (const auto& item : *collection.itemCollection()) {
            auto song = std::dynamic_pointer_cast<OVMediaItem>(item);
            if (song && wanted.contains(song->identifier())) {
                found.emplace(song->identifier(), std::move(song));
            }
        }
    }
    OVMusicLocalLibraryAction::MediaItems songs;
    for (const std::string& identifier : identifiers) {
        auto song = found.find(identifier);
        if (song != found.end()) {
            songs.push_back(song->second);
        }
    }
    return songs;
}

} // namespace

bool OVLocalMusicBrowserRootColumn::canAcceptDrop(const OVBrowserRootNodeRef& node) const {
    auto collection = node ? std::dynamic_pointer_cast<OVDataStoreItemCollection>(node->representedObject) : nullptr;
    if (!collection) {
        return true;
    }
    const std::string identifier = collection->identifier();
    return identifier != "Recently Added" && identifier != "Recently Played" && identifier != "Most Played";
}

std::shared_ptr<OViTunesLibrary> OVLocalMusicBrowserRootColumn::dropLibrary() const {
    return musicLibrary ? musicLibrary() : OViTunesLibrary::shared();
}

OVLocalMusicBrowserRootColumn::DropContents
OVLocalMusicBrowserRootColumn::dropContents(const ui::Pasteboard& pasteboard) const {
    DropContents contents;
    if (std::optional<std::vector<std::string>> paths = OVDragAndDropService::filenamesFromPasteboard(pasteboard)) {
        if (OVDragAndDropService::containsMediaFiles(*paths)) {
            contents.kind = DropKind::files;
            contents.paths = std::move(*paths);
            return contents;
        }
    }
    const std::optional<std::string> type = pasteboard.availableTypeFromArray({kCustomType, kITunesCustomType});
    if (!type) {
        return contents;
    }
    std::optional<fnd::Data> data = pasteboard.dataForType(*type);
    std::optional<std::vector<std::string>> identifiers = data ? OVDragIdentifierArchive::read(*data) : std::nullopt;
    if (!identifiers || identifiers->empty()) {
        return contents;
    }
    if (*type == kITunesCustomType) {
        auto library = dropLibrary();
        if (!library || !library->hasLibrary()) {
            return contents;
        }
        contents.kind = DropKind::musicLibrarySongs;
    } else {
        contents.kind = DropKind::songs;
    }
    contents.identifiers = std::move(*identifiers);
    return contents;
}

// Songs go to user playlists; files also to "All Songs" (into the library alone). The header, the automatic lists
// and a section without an editor take nothing.
std::shared_ptr<OVDataStoreItemCollection> OVLocalMusicBrowserRootColumn::dropTarget(const OVBrowserRootNodeRef& node,
                                                                                     DropKind kind) const {
    if (kind == DropKind::none || !node || node->sourceType != sourceType || !canAcceptDrop(node) ||
        !libraryActions.lock()) {
        return nullptr;
    }
    auto collection = std::dynamic_pointer_cast<OVDataStoreItemCollection>(node->representedObject);
    if (!collection || std::dynamic_pointer_cast<OVLibraryRootItem>(node->representedObject)) {
        return nullptr;
    }
    if (kind != DropKind::files && collection->identifier() == kAllSongs) {
        return nullptr;
    }
    return collection;
}

ui::DragOperation OVLocalMusicBrowserRootColumn::validateDrop(ui::DraggingInfo& info, ui::OutlineView& /*outline*/,
                                                              const OVBrowserRootNodeRef& item, int /*childIndex*/) {
    if (!canAcceptDrop(item)) {
        return ui::kDragOperationNone;
    }
    return dropTarget(item, dropContents(info.draggingPasteboard()).kind) ? ui::kDragOperationCopy
                                                                          : ui::kDragOperationNone;
}

bool OVLocalMusicBrowserRootColumn::acceptDrop(ui::DraggingInfo& info, ui::OutlineView& /*outline*/,
                                               const OVBrowserRootNodeRef& item, int /*childIndex*/) {
    DropContents contents = dropContents(info.draggingPasteboard());
    std::shared_ptr<OVDataStoreItemCollection> playlist = dropTarget(item, contents.kind);
    if (!playlist) {
        return false;
    }
    std::weak_ptr<OVMusicLocalLibraryAction> editor = libraryActions;
    switch (contents.kind) {
    case DropKind::files:
        // The folders are walked off the main thread; the songs go once they are known.
        OVDragAndDropService::collectMediaFiles(std::move(contents.paths),
                                                [editor, playlist](OVDragAndDropService::Items items) {
                                                    auto actions = editor.lock();
                                                    if (actions && !items.empty()) {
                                                        actions->addItemsToPlaylist(items, playlist);
                                                    }
                                                });
        return true;
    case DropKind::songs:
        libraryActions.lock()->addItemsToPlaylistByIdentifier(contents.identifiers, playlist);
        return true;
    case DropKind::musicLibrarySongs: {
        // One lookup for the whole drop; the songs keep the dragged order and those no longer there are left out.
        // With the library's songs at hand the drop is answered by what it finds; else they are read first.
        auto library = dropLibrary();
        if (std::shared_ptr<OViTunesItemCollection> cached = library->iTunesFactory()->cachedSongs()) {
            OVMusicLocalLibraryAction::MediaItems songs = songsInOrder(contents.identifiers, *cached);
            if (songs.empty()) {
                return false;
            }
            libraryActions.lock()->addItemsToPlaylist(songs, playlist);
            return true;
        }
        library->filterItemsByIdentifiers(contents.identifiers, [editor, playlist, identifiers = contents.identifiers](
                                                                    OViTunesLibrary::SongsByIdentifier found) {
            OVMusicLocalLibraryAction::MediaItems songs;
            for (const std::string& identifier : identifiers) {
                auto song = found.find(identifier);
                if (song != found.end() && song->second) {
                    songs.push_back(song->second);
                }
            }
            auto actions = editor.lock();
            if (actions && !songs.empty()) {
                actions->addItemsToPlaylist(songs, playlist);
            }
        });
        return true;
    }
    case DropKind::none:
        break;
    }
    return false;
}
