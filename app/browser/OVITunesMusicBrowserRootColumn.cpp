/*
 * Turns the flat list of library items into the tree of the outline's Music section, draws its
 * rows and keeps the selection right while rows come and go. A rebuild makes new nodes and records
 * them by identifier, so later items can find their folder and callers can find a playlist.
 * Opening or closing a folder changes the row numbers below it, so the outline is changed first,
 * then the selection is moved to where its node now stands, and then the number of changed rows is
 * announced. The selected node, not its row number, is what decides where the selection belongs.
 */
#include "app/browser/OVITunesMusicBrowserRootColumn.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/media/OViTunesPlaylistCollection.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <any>

namespace {

// A playlist folder of the library (not the section's header, which is a root entry).
bool isLibraryFolder(const OVBrowserRootNodeRef& node) {
    // A node without a parent or without an object behind it is not inside a folder, so its row
    // gets the ordinary child cell.
    return node && node->representedObject && !std::dynamic_pointer_cast<OVLibraryRootItem>(node->representedObject);
}

} // namespace

OVITunesMusicBrowserRootColumn::OVITunesMusicBrowserRootColumn() {
    sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeITunes;
}

OVITunesMusicBrowserRootColumn::~OVITunesMusicBrowserRootColumn() = default;

bool OVITunesMusicBrowserRootColumn::isHeaderNode(const OVBrowserRootNodeRef& node) {
    // The outline hands each section only its own nodes, and this section makes every node of its source.
    if (!node || node->sourceType != OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
        return false;
    }
    // The source check above must come first: the static cast is valid only for nodes of this
    // section.
    return std::static_pointer_cast<OVLocalMusicBrowserRootNode>(node)->type == OVLocalMusicBrowserRootItemType::source;
}

// ---- Rows.

void OVITunesMusicBrowserRootColumn::showItems(const OVLibraryItems& items) {
    // The identifier chosen before the rebuild is carried to finishRebuild, because the nodes, and
    // with them the old selection's node, are made anew in between.
    const std::optional<std::string> selected = beginRebuild();
    // The header that following items hang under. The list has to begin with it: an item that
    // comes earlier gets a node and a mapping entry but no parent, and so no place in the tree.
    OVBrowserRootNodeRef current;
    const auto attach = [&](const OVBrowserRootNodeRef& node, const OVBrowserRootNodeRef& parent) {
        if (parent) {
            OVBrowserRootNode::addChild(parent, node);
        }
    };
    for (const OVLibraryItem& item : items) {
        if (!item) {
            continue;
        }
        if (auto root = std::dynamic_pointer_cast<OVLocalLibraryRootItem>(item)) {
            if (root->type() == OVLocalLibraryRootItemType::root) {
                auto node = makeNode(root->sourceType(), root->itemName(), item);
                node->type = OVLocalMusicBrowserRootItemType::source;
                // Headers go into rootNodes and are left out of itemNodeMapping, so looking up "My
                // Library" there finds nothing that could be selected.
                rootNodes.push_back(node);
                playlistsParentNode = node;
                current = node;
                continue;
            }
            auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeITunes, root->itemName(), item);
            itemNodeMapping[item->identifier()] = node;
            attach(node, current);
            continue;
        }
        if (auto playlist = std::dynamic_pointer_cast<OViTunesPlaylistCollection>(item)) {
            // The collection shows the library's "Music" list as "Songs".
            auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeITunes, playlist->name(), item);
            const uint64_t parentID = playlist->playlistCollection().parentID;
            OVBrowserRootNodeRef parent = current;
            // Identifiers are the persistent ids in decimal, so parentID 200 is looked up as
            // "200". A parentID of 0 means the playlist is in no folder and stays under the
            // header.
            if (parentID != 0) {
                // A folder listed after its playlists is not known yet: they hang under the header.
                if (auto found = itemNodeMapping.find(std::to_string(parentID)); found != itemNodeMapping.end()) {
                    parent = found->second;
                }
            }
            // Folders are collections too; entering them here is what lets playlists later in the
            // list find their parent.
            itemNodeMapping[playlist->identifier()] = node;
            attach(node, parent);
            continue;
        }
        // Items of other kinds become plain rows under the current header.
        auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeITunes, item->name(), item);
        itemNodeMapping[item->identifier()] = node;
        attach(node, current);
    }
    // The header opens with its playlists; folders stay closed (expandsWithParent).
    finishRebuild(selected);
}

double OVITunesMusicBrowserRootColumn::heightOfRow(const OVBrowserRootNodeRef& item) {
    return isHeaderNode(item) ? kHeaderRowHeight : kRowHeight;
}

bool OVITunesMusicBrowserRootColumn::shouldSelectItem(const OVBrowserRootNodeRef& item) {
    // A folder is recognised by having children, so an empty one can be selected like a playlist
    // and then shows an empty list.
    return item && !isHeaderNode(item) && item->childNodes.empty();
}

std::shared_ptr<ui::View> OVITunesMusicBrowserRootColumn::viewForItem(ui::TableColumn* /*column*/,
                                                                      const OVBrowserRootNodeRef& item) {
    if (!outlineView || !item) {
        return nullptr;
    }
    if (isHeaderNode(item)) {
        auto cell = std::dynamic_pointer_cast<OVBrowserPlayListCellView>(
            OVBrowserRootCells::cell(*outlineView, kHeaderCellIdentifier));
        if (!cell) {
            return nullptr;
        }
        OVBrowserRootCells::showName(*cell, item->name.value_or(""));
        // The library cannot take new playlists (a cell the local section used last may still point at it).
        cell->delegate.reset();
        if (cell->addPlayListButton) {
            cell->addPlayListButton->setHidden(true);
            // The hidden button still gets this row's node, so a reused cell does not keep the
            // node of the row it served before.
            cell->addPlayListButton->cell()->setRepresentedObject(std::any(item));
        }
        cell->actionDelegate.reset();
        OVBrowserRootCells::showPicture(*cell, kHeaderImage);
        OVBrowserRootCells::applyTitleLook(*cell);
        return cell;
    }
    // Decided by children, as in shouldSelectItem. A subfolder with playlists gets the folder cell
    // at any depth; the parent matters only for rows without children.
    const bool folder = !item->childNodes.empty();
    const char* identifier = folder                                     ? kFolderCellIdentifier
                             : isLibraryFolder(item->parentNode.lock()) ? kFolderChildCellIdentifier
                                                                        : kChildCellIdentifier;
    auto cell = OVBrowserRootCells::cell(*outlineView, identifier);
    if (!cell) {
        return nullptr;
    }
    OVBrowserRootCells::showName(*cell, item->name.value_or(""));
    OVBrowserRootCells::showPicture(*cell, nullptr);
    // The row can be negative when the outline does not show the item. It is tested before the
    // cast, as -1 would become a huge index.
    const int row = outlineView->rowForItem(item);
    OVBrowserRootCells::applyEntryLook(*cell, row >= 0 && selectedIndices.contains(static_cast<size_t>(row))
                                                  ? selectedState()
                                                  : OVRowViewState::ovRowViewStateNormal);
    cell->actionDelegate.reset();
    if (folder) {
        // Only a folder's cell reports clicks back. The reference is weak, so a cell kept by the
        // outline does not keep this column alive.
        cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
        OVBrowserRootCells::showFolder(*cell, item, outlineView->isItemExpanded(item), kExpandedImage,
                                       kCollapsedImage);
    }
    return cell;
}

// ---- Selection.

bool OVITunesMusicBrowserRootColumn::isOwnNode(const OVBrowserRootNode& node) const {
    return node.sourceType == sourceType;
}

bool OVITunesMusicBrowserRootColumn::isSameChoice(const OVBrowserRootNodeRef& node) {
    // Nodes are compared, not identifiers, so a node from before a rebuild is a different choice.
    // A null node also counts as the same choice when nothing is selected.
    if (node != selectedNode_.lock()) {
        return false;
    }
    // The same playlist at another row (rows came or went above it): not a new choice.
    followSelectedNode(0);
    return true;
}

// ---- Folders.

int64_t OVITunesMusicBrowserRootColumn::shownDescendants(const OVBrowserRootNodeRef& node) const {
    if (!node || !outlineView || !outlineView->isItemExpanded(node)) {
        return 0;
    }
    int64_t rows = 0;
    for (const OVBrowserRootNodeRef& child : node->childNodes) {
        rows += 1 + shownDescendants(child);
    }
    return rows;
}

void OVITunesMusicBrowserRootColumn::setExpandImage(int row, const char* image) {
    if (!outlineView || row < 0) {
        return;
    }
    // A row that has no cell at the moment is skipped; viewForItem picks the right picture from
    // the outline's state when the cell is made.
    if (auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
        cell && cell->childExpandButton) {
        cell->childExpandButton->setImage(ui::Image::named(image));
    }
}

// Works as a toggle: an open folder is closed and a closed one opened. Nodes without children or
// without a row are ignored, so no change of rows is announced for them.
void OVITunesMusicBrowserRootColumn::expandItem(const OVBrowserRootNodeRef& node) {
    if (!outlineView || !node || node->childNodes.empty()) {
        return;
    }
    const int row = outlineView->rowForItem(node);
    if (row < 0) {
        return;
    }
    if (outlineView->isItemExpanded(node)) {
        // The rows that go are those shown now under the folder, open subfolders' rows included.
        const int64_t hidden = shownDescendants(node);
        outlineView->collapseItem(node);
        setExpandImage(row, kCollapsedImage);
        // A selected playlist inside loses its row (and the selection); one below moves up by the hidden rows.
        followSelectedNode(-hidden);
        tellRowsChanged(hidden, false);
        return;
    }
    outlineView->expandItem(node);
    // Subfolders left open show their rows again too.
    const int64_t shown = shownDescendants(node);
    setExpandImage(row, kExpandedImage);
    followSelectedNode(shown);
    tellRowsChanged(shown, true);
}

// Asks the outline for the selected node's present row, so the outline must already have changed
// when this is called. The shift is used only when the node is no longer known: row 5 with a shift
// of 3 then becomes row 8.
void OVITunesMusicBrowserRootColumn::followSelectedNode(int64_t fallbackShift) {
    if (!outlineView || selectedIndices.isEmpty()) {
        return;
    }
    OVBrowserRootNodeRef node = selectedNode_.lock();
    if (!node) {
        // Nothing known but the row: it moves by the count.
        shiftSelectedIndices(fallbackShift);
        return;
    }
    const int row = outlineView->rowForItem(node);
    if (row < 0) {
        // The node exists but is hidden in a closed folder; keeping the old index would mark
        // whichever row moved into its place.
        deselectAll();
        return;
    }
    // Already in the right place, so no row is redrawn.
    if (selectedIndices.count() == 1 && selectedIndices.firstIndex() == static_cast<size_t>(row)) {
        return;
    }
    // The old rows lose the selected look before the set is replaced, since afterwards their
    // numbers are no longer known.
    for (size_t old : selectedIndices) {
        setState(static_cast<int>(old), OVRowViewState::ovRowViewStateNormal);
    }
    selectedIndices = ui::IndexSet::withIndex(static_cast<size_t>(row));
    setState(row, selectedState());
}

// The count is only a fallback here and in shiftSelectionUp: while the selected node is known, its
// row in the outline wins over the number passed in.
void OVITunesMusicBrowserRootColumn::shiftSelectionDown(int64_t count) {
    followSelectedNode(count);
}

void OVITunesMusicBrowserRootColumn::shiftSelectionUp(int64_t count) {
    followSelectedNode(-count);
}
