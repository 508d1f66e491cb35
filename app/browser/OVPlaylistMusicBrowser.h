#pragma once

#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicLocalLibraryAction.h"

#include <functional>
#include <memory>

class OVBrowserRootColumn;

// A browser whose section lists playlists that open into the song list: the local library's and the Music
// library's. Both take the song list's editing requests (OVMusicLocalLibraryAction) and place their columns alike.
// Main thread only.
class OVPlaylistMusicBrowser : public OVMusicBrowser, public OVMusicLocalLibraryAction {
protected:
    // The section: as wide as the client's root container, owned by the client, this browser its delegate.
    void placeRootColumn(OVBrowserRootColumn& column);
    // A column after the present ones, of this browser's source and listing the item, this browser its delegate.
    void placeColumn(OVMusicLibraryColumn& column, const OVLibraryItem& item);
    // The item's song list, made by `make` (empty: the song list column). It is the last column, reaching the
    // window's right edge; the view model is its action source and this browser takes its edits.
    Column makeSongList(const OVLibraryItem& item, const std::function<Column()>& make);
    std::weak_ptr<OVMusicLocalLibraryAction> weakEditor();
};
