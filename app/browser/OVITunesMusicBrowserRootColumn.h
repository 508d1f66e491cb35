#pragma once

#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVPlaylistRootColumn.h"

#include "platform/ui/Color.h"

#include <memory>
#include <string>

// The Music library's section of the source outline: the "Music" header, and under it the library's playlists;
// a playlist folder is a row that opens and closes with its button, its playlists under it. Selecting a playlist
// opens its songs and remembers the choice ({4, identifier}). Nothing is edited or dropped here.
//
// The section's rows share one outline with the other sources, so opening or closing a folder tells the browser's
// client how many rows came or went, and the remembered selection moves by the rows actually shown or hidden.
//
// Rows are OVLocalMusicBrowserRootNode (the header's type is `source`). Make it with std::make_shared. Main thread.
class OVITunesMusicBrowserRootColumn : public OVPlaylistRootColumn,
                                       public std::enable_shared_from_this<OVITunesMusicBrowserRootColumn> {
public:
    static constexpr const char* kHeaderCellIdentifier = OVBrowserRootCells::kHeaderIdentifier;
    static constexpr const char* kFolderCellIdentifier = OVBrowserRootCells::kFolderIdentifier;
    static constexpr const char* kFolderChildCellIdentifier = OVBrowserRootCells::kFolderChildIdentifier;
    static constexpr const char* kChildCellIdentifier = OVBrowserRootCells::kChildIdentifier;
    static constexpr const char* kHeaderImage = "Music";
    static constexpr const char* kCollapsedImage = "Explore_Dropdown";
    static constexpr const char* kExpandedImage = "Explore_Expand";
    static constexpr const char* kSelectedCollectionKey = "ASelectedCollectionIdentifier";
    static constexpr double kHeaderRowHeight = OVBrowserRootCells::kHeaderRowHeight;
    static constexpr ui::Color kHeaderTextColor = OVBrowserRootCells::kTitleTextColor;
    static constexpr ui::Color kChildTextColor = OVBrowserRootCells::kEntryTextColor;
    static constexpr ui::Color kSelectedTextColor = OVBrowserRootCells::kSelectedTextColor;

    OVITunesMusicBrowserRootColumn();
    ~OVITunesMusicBrowserRootColumn() override;

    // ---- Overrides of the column.
    // Builds the rows anew from the view model's sources (the header, then the playlists in library order; a
    // playlist whose folder came before it hangs under that folder). The selected playlist stays selected.
    void showItems(const OVLibraryItems& items) override;
    // Rows of other sections came or went: the remembered row follows the selected playlist's node.
    void shiftSelectionDown(int64_t count) override;
    void shiftSelectionUp(int64_t count) override;

    // ---- The section's operations.
    double heightOfRow(const OVBrowserRootNodeRef& item) override;
    // Playlists only: not the header, not a folder.
    bool shouldSelectItem(const OVBrowserRootNodeRef& item) override;
    std::shared_ptr<ui::View> viewForItem(ui::TableColumn* column, const OVBrowserRootNodeRef& item) override;
    // A folder's button: opens or closes it.
    void expandItem(const OVBrowserRootNodeRef& node) override;

    // ---- For the browser.
    static bool isHeaderNode(const OVBrowserRootNodeRef& node);

protected:
    bool isOwnNode(const OVBrowserRootNode& node) const override;
    bool isSameChoice(const OVBrowserRootNodeRef& node) override;

private:
    // The outline rows a node's shown descendants take (only open folders' children count).
    int64_t shownDescendants(const OVBrowserRootNodeRef& node) const;
    void setExpandImage(int row, const char* image);
    // The remembered row becomes the selected node's row now; none when the node has no row any more.
    void followSelectedNode(int64_t fallbackShift);
};
