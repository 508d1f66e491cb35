/*
 * Keeps the rows, nodes and selection of a playlist section in step with the outline. A rebuild is
 * a bracket: beginRebuild hands back the selected identifier and empties the section, the caller
 * fills rootNodes and itemNodeMapping, and finishRebuild reloads the outline and selects again. A
 * new choice arrives at selectionDidChange, which tells the browser, moves the active look to the
 * new row, loads the contents and saves the choice. selectPlaylist goes the same way by changing
 * the outline's selection, and calls the browser itself only when that row was already selected.
 */
#include "app/browser/OVPlaylistRootColumn.h"

#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Value.h"

void OVPlaylistRootColumn::unload() {
    itemNodeMapping.clear();
    playlistsParentNode.reset();
    selectedNode_.reset();
    OVBrowserRootColumn::unload();
}

OVBrowserRootNodeRef OVPlaylistRootColumn::nodeAtRow(int row) const {
    // A negative row gives nullptr, so selectionDidChange can pass selectedRow() on unchecked.
    if (!outlineView || row < 0 || row >= outlineView->numberOfRows()) {
        return nullptr;
    }
    // The cast is unchecked: each item in the outline, also one of another section, has to be an
    // OVBrowserRootNode.
    return std::static_pointer_cast<OVBrowserRootNode>(outlineView->itemAtRow(row));
}

// ---- Rebuilding.

std::shared_ptr<OVLocalMusicBrowserRootNode> OVPlaylistRootColumn::makeNode(std::optional<OVMusicDataStoreType> type,
                                                                            std::optional<std::string> name,
                                                                            OVLibraryItem item) {
    auto node = std::make_shared<OVLocalMusicBrowserRootNode>();
    node->sourceType = type;
    node->name = std::move(name);
    node->representedObject = std::move(item);
    return node;
}

std::optional<std::string> OVPlaylistRootColumn::beginRebuild() {
    // Rows kept from the last build would show every playlist twice: the selection is kept as an identifier.
    std::optional<std::string> selected;
    if (!selectedIndices.isEmpty()) {
        // Only the first selected row counts. A node of another section or one without a library
        // item, such as a header, leaves nothing to select again.
        OVBrowserRootNodeRef node = nodeAtRow(static_cast<int>(selectedIndices.firstIndex()));
        if (node && isOwnNode(*node) && node->representedObject) {
            selected = node->representedObject->identifier();
        }
    }
    // The identifier has to be read before this point, since the indices it is found through are
    // emptied below. The outline is not reloaded until finishRebuild.
    rootNodes.clear();
    itemNodeMapping.clear();
    playlistsParentNode.reset();
    selectedIndices.removeAll();
    selectedNode_.reset();
    if (outlineView) {
        outlineView->setHidden(false);
    }
    return selected;
}

void OVPlaylistRootColumn::finishRebuild(const std::optional<std::string>& selected) {
    if (!outlineView) {
        return;
    }
    // The reload and the expanding come before rowForItem, because the row looked up below must be
    // counted among the new rows.
    outlineView->reloadData();
    for (const OVBrowserRootNodeRef& node : rootNodes) {
        expandNode(node);
    }
    if (!selected) {
        return;
    }
    auto found = itemNodeMapping.find(*selected);
    // A playlist that is gone from the mapping, or that has no row on show, gives -1 and the
    // section stays without a selection.
    const int row = found == itemNodeMapping.end() ? -1 : outlineView->rowForItem(found->second);
    if (row < 0) {
        return;
    }
    // Row and node are recorded before the outline is told, so a selection notice caused by that
    // call can be recognised by an isSameChoice override.
    selectedIndices.add(static_cast<size_t>(row));
    selectedNode_ = found->second;
    // If the playlist was on row 4 and is there again, selectedRow() is already 4 and selecting it
    // would change nothing, so its cell is made active directly.
    if (outlineView->selectedRow() != row) {
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    } else {
        setState(row, OVRowViewState::ovRowViewStateActive);
    }
}

// ---- Selection.

OVRowViewState OVPlaylistRootColumn::selectedState() const {
    return outlineView ? OVBrowserRootCells::selectedState(*outlineView) : OVRowViewState::ovRowViewStateDeActive;
}

void OVPlaylistRootColumn::setState(int row, OVRowViewState state) {
    if (!outlineView || row < 0 || row >= outlineView->numberOfRows()) {
        return;
    }
    // A row with no cell view, or with a cell of another class, is passed over.
    if (auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false))) {
        cell->state = state;
        cell->setNeedsDisplay(true);
    }
}

// Resets the section's own record and the look of its cells; the outline's selection is left as it
// is.
void OVPlaylistRootColumn::deselectAll() {
    if (!outlineView) {
        return;
    }
    for (size_t row : selectedIndices) {
        setState(static_cast<int>(row), OVRowViewState::ovRowViewStateNormal);
    }
    selectedIndices.removeAll();
    selectedNode_.reset();
}

void OVPlaylistRootColumn::didRemoveRows(const ui::IndexSet& rows) {
    if (!outlineView) {
        return;
    }
    // With rows 3 and 5 selected and 5 and 6 passed in, row 5 goes back to normal and 3 is kept.
    // The node is dropped only when no selected row is left.
    ui::IndexSet kept;
    for (size_t row : selectedIndices) {
        if (rows.contains(row)) {
            setState(static_cast<int>(row), OVRowViewState::ovRowViewStateNormal);
        } else {
            kept.add(row);
        }
    }
    selectedIndices = kept;
    if (selectedIndices.isEmpty()) {
        selectedNode_.reset();
    }
}

void OVPlaylistRootColumn::selectionDidChange(const fnd::NotificationCenter::Notification& /*notification*/) {
    if (!outlineView) {
        return;
    }
    const int row = outlineView->selectedRow();
    OVBrowserRootNodeRef node = nodeAtRow(row);
    if (!node || isSameChoice(node)) {
        return;
    }
    auto browser = delegate.lock();
    const OVLibraryItem item = node->representedObject;
    if (item && browser) {
        browser->didSelectItem(item, *this);
    }
    // This has to come before the new row is recorded, because it empties both selectedIndices and
    // selectedNode_.
    deselectAll();
    selectedIndices.add(static_cast<size_t>(row));
    selectedNode_ = node;
    setState(row, OVRowViewState::ovRowViewStateActive);
    // A node without a library item takes the active look but opens nothing and is not saved.
    if (!item) {
        return;
    }
    if (browser) {
        browser->loadItemContents(item, *this);
    }
    const int64_t type = sourceType ? rawValue(*sourceType) : 0;
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        fnd::Dictionary{{"CollectionType", fnd::Value(type)}, {"Identifier", fnd::Value(item->identifier())}});
}

void OVPlaylistRootColumn::selectPlaylist(const std::string& identifier) {
    if (!playlistsParentNode || !outlineView) {
        return;
    }
    OVBrowserRootNodeRef match;
    for (const OVBrowserRootNodeRef& child : playlistsParentNode->childNodes) {
        // Folders are passed over by their children, and playlists inside them are not searched.
        if (child->childNodes.empty() && child->representedObject &&
            child->representedObject->identifier() == identifier) {
            match = child;
            break;
        }
    }
    const int row = match ? outlineView->rowForItem(match) : -1;
    if (row < 0) {
        return;
    }
    // Read before selecting, since the call below changes what selectedRow() returns.
    const int previous = outlineView->selectedRow();
    outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    // The same row again posts no change: its songs are read again here instead.
    if (row == previous) {
        if (auto browser = delegate.lock()) {
            browser->didSelectItem(match->representedObject, *this);
            browser->loadItemContents(match->representedObject, *this);
        }
    }
}

void OVPlaylistRootColumn::tellRowsChanged(int64_t count, bool inserted) {
    if (count <= 0) {
        return;
    }
    // Only an OVMusicBrowser has a client to tell; with another delegate, or none, the change goes
    // unreported.
    auto browser = std::dynamic_pointer_cast<OVMusicBrowser>(delegate.lock());
    auto client = browser ? browser->client() : nullptr;
    if (!client) {
        return;
    }
    if (inserted) {
        client->didInsertRows(count, *this);
    } else {
        client->didRemoveRows(count, *this);
    }
}
