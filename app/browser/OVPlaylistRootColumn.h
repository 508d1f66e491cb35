#pragma once

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVLocalMusicBrowserRootNode.h"
#include "app/controls/OVRowViewState.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// A section of the source outline that lists playlists under a header (the local library's and the Music
// library's): selecting a playlist opens its songs and remembers {source, identifier}; a rebuild finds the
// selected playlist again by identifier; the browser can select a playlist by identifier; opening or closing rows
// tells the browser's client how many rows came or went. The selected rows are outline rows, and the section also
// keeps the selected node. Main thread only.
class OVPlaylistRootColumn : public OVBrowserRootColumn {
public:
    // A library item's node by identifier.
    std::map<std::string, OVBrowserRootNodeRef> itemNodeMapping;
    // The header node, under which the playlists are listed.
    OVBrowserRootNodeRef playlistsParentNode;

    void unload() override;

    // ---- The section's operations.
    void deselectAll() override;
    void didRemoveRows(const ui::IndexSet& rows) override;
    void selectionDidChange(const fnd::NotificationCenter::Notification& notification) override;

    // ---- For the browser.
    // Selects the playlist's row among the header's own (not a folder); an already selected one is read again;
    // one not shown: nothing.
    void selectPlaylist(const std::string& identifier);
    // The node shown at an outline row (nullptr when none).
    OVBrowserRootNodeRef nodeAtRow(int row) const;

protected:
    static std::shared_ptr<OVLocalMusicBrowserRootNode> makeNode(std::optional<OVMusicDataStoreType> type,
                                                                 std::optional<std::string> name, OVLibraryItem item);
    // A rebuild's first step: the selected playlist's identifier, then no rows, nodes or selection.
    std::optional<std::string> beginRebuild();
    // A rebuild's last step: the outline reloaded, the headers open and the playlist selected again.
    void finishRebuild(const std::optional<std::string>& selected);
    // Whether a node at one of the selected rows is this section's own (another section may list above).
    virtual bool isOwnNode(const OVBrowserRootNode& /*node*/) const { return true; }
    // The outline selected the node: whether that is the node already selected (rows moved above it), which the
    // section then follows instead of opening it again. By default every selection is a new choice.
    virtual bool isSameChoice(const OVBrowserRootNodeRef& /*node*/) { return false; }
    // The state of a selected row's cell now.
    OVRowViewState selectedState() const;
    void setState(int row, OVRowViewState state);
    // Tells the browser's client that `count` rows came (inserted) or went.
    void tellRowsChanged(int64_t count, bool inserted);

    std::weak_ptr<OVBrowserRootNode> selectedNode_;
};
