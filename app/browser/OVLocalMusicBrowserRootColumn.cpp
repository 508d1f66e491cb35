/*
 * Shows the local library in the source outline as a header node with the fixed collections and
 * the user's playlists beneath it, and turns clicks, keys and name edits into requests to
 * libraryActions. showItems builds the nodes; itemNodeMapping finds them again by identifier, and
 * playlistsParentNode is the header that later insertions and removals work on. For a name edit,
 * startEditing puts the node into the text field's cell, and textDidEndEditing reads it back from
 * there to know which playlist to rename. Stored names and rows change after the store has
 * answered, while pendingName holds keys typed before a new playlist's row exists.
 */
#include "app/browser/OVLocalMusicBrowserRootColumn.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/core/SystemInformation.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <any>
#include <set>

namespace {

// The first platform version whose menus take plain titles.
constexpr int64_t kPlainMenuTitlesFrom = 1014;

// Null for a null node and for nodes that stand for something other than a stored collection, such
// as the header.
std::shared_ptr<OVDataStoreItemCollection> collectionOf(const OVBrowserRootNodeRef& node) {
    return node ? std::dynamic_pointer_cast<OVDataStoreItemCollection>(node->representedObject) : nullptr;
}

// Works by exclusion: anything that is neither a root item nor a fixed collection counts. The
// collection type is not checked here, as it is in isEditablePlaylist, which needs a stored
// collection.
bool isUserPlaylist(const OVLibraryItem& item) {
    return item && !std::dynamic_pointer_cast<OVLibraryRootItem>(item) &&
           !OVLocalMusicBrowserRootColumn::isFixedCollection(item->identifier());
}

// A playlist the user made: a stored collection of playlist type that is none of the fixed ones.
bool isEditablePlaylist(const OVBrowserRootNodeRef& node) {
    auto collection = collectionOf(node);
    return collection && collection->collectionType() == OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist &&
           !OVLocalMusicBrowserRootColumn::isFixedCollection(collection->identifier());
}

} // namespace

// Compares identifiers exactly, so case and spaces matter. The browser's default playlist name
// subtracts a count of four for these same entries, so adding or removing one here means changing
// kFixedCollections too.
bool OVLocalMusicBrowserRootColumn::isFixedCollection(const std::string& identifier) {
    return identifier == "All Songs" || identifier == "Recently Added" || identifier == "Recently Played" ||
           identifier == "Most Played";
}

OVLocalMusicBrowserRootColumn::OVLocalMusicBrowserRootColumn() {
    // Rows of several sources can share the outline; comparing a node's sourceType with this value
    // tells this section's rows from the others.
    sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
}

OVLocalMusicBrowserRootColumn::~OVLocalMusicBrowserRootColumn() = default;

bool OVLocalMusicBrowserRootColumn::isHeaderNode(const OVBrowserRootNodeRef& node) {
    auto root = node ? std::dynamic_pointer_cast<OVLibraryRootItem>(node->representedObject) : nullptr;
    return root && root->itemIdentifier() == kMyLibrary;
}

// ---- Menus.

void OVLocalMusicBrowserRootColumn::ensureMenus() {
    // The nib is loaded on first need and skipped once both menus are there.
    if (playlistActionMenu && emptyAreaActionMenu) {
        return;
    }
    registerNib();
    if (ui::Nib::loadNibNamed(kNibName, *this)) {
        awakeFromNib();
    }
}

void OVLocalMusicBrowserRootColumn::awakeFromNib() {
    localizeMenus();
}

// The titles in the nib serve as lookup keys, and the key itself is shown when there is no bundle.
// Plain titles overwrite their keys, so this should run once per loaded menu: a second pass would
// look up the translation instead of the key.
void OVLocalMusicBrowserRootColumn::localizeMenus() {
    auto bundle = fnd::Bundle::main();
    const bool plain = currentOSVersionCode() >= kPlainMenuTitlesFrom;
    for (const auto& menu : {playlistActionMenu, emptyAreaActionMenu}) {
        if (!menu) {
            continue;
        }
        for (const auto& item : menu->items()) {
            if (item->isSeparatorItem()) {
                continue;
            }
            const std::string key = item->title();
            const std::string text = bundle ? bundle->localizedString(key, key) : key;
            // Version code 1014 and above takes the plain title; 1013, for instance, goes on to
            // the attributed title, which sets the colour and font itself.
            if (plain) {
                item->setTitle(text);
                continue;
            }
            ui::TextAttributes attributes;
            attributes.foregroundColor = kMenuTextColor;
            // Falls back to the system font at the same size when the named font can't be found.
            attributes.font = ui::Font::withName("Kanit-Regular", 14).value_or(ui::Font::systemFont(14));
            item->setAttributedTitle(ui::AttributedString(text, attributes));
        }
    }
}

// The header's menu is told by its node, not by its row: another source's section may list above this one.
std::shared_ptr<ui::Menu> OVLocalMusicBrowserRootColumn::menuForEvent(const ui::Event& event) {
    if (!outlineView) {
        return nullptr;
    }
    // The event's position is in window coordinates and has to be converted to the outline's own
    // before a row can be looked up.
    const int row = outlineView->rowAtPoint(outlineView->convertPointFromView(event.locationInWindow(), nullptr));
    OVBrowserRootNodeRef node = nodeAtRow(row);
    // A click that hits no node gets the same menu as one on the header.
    if (!node || isHeaderNode(node)) {
        ensureMenus();
        return emptyAreaActionMenu;
    }
    // Rows of other sources and the fixed collections have no menu.
    if (node->sourceType != sourceType || !isUserPlaylist(node->representedObject)) {
        return nullptr;
    }
    // A click inside the selection keeps it, so with rows 5, 6 and 7 selected a click on 6 acts on
    // all three. A click on row 9 selects 9 alone.
    if (!selectedIndices.contains(static_cast<size_t>(row))) {
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    }
    // A name being edited ends before its menu shows.
    auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
    ui::Window* window = outlineView->window();
    // Moving the focus to the outline is what ends the edit. It is also done when the row has no
    // cell of the expected kind, since it can't be told then whether a name is being edited.
    if (window && (!cell || (cell->textField() && cell->textField()->currentEditor()))) {
        window->makeFirstResponder(outlineView.get());
    }
    ensureMenus();
    if (playlistActionMenu) {
        // The menu items carry a copy of the selected rows, and renameItem works from that copy,
        // not from the selection at the time it runs.
        for (const auto& item : playlistActionMenu->items()) {
            item->setRepresentedObject(std::any(selectedIndices));
        }
    }
    return playlistActionMenu;
}

bool OVLocalMusicBrowserRootColumn::keyDown(const ui::Event& event) {
    // Asked before the shortcuts: while a new playlist is awaited, a key press that pendingName
    // takes belongs to its name and must not delete a playlist or create another.
    if (pendingName.take(event)) {
        return true;
    }
    auto actions = libraryActions.lock();
    if (!actions) {
        return false;
    }
    const uint16_t key = event.keyCode();
    if (key == kDeleteKey || key == kForwardDeleteKey) {
        deletePlaylist(nullptr);
    } else if (key == kNKey && (event.modifierFlags() & ui::Event::kCommandFlag) != 0) {
        actions->addNewPlaylist();
    }
    return false;
}

void OVLocalMusicBrowserRootColumn::createPlaylist(ui::ActionTarget* /*sender*/) {
    if (auto actions = libraryActions.lock()) {
        actions->addNewPlaylist();
    }
}

void OVLocalMusicBrowserRootColumn::deletePlaylist(ui::ActionTarget* /*sender*/) {
    auto actions = libraryActions.lock();
    if (!actions) {
        return;
    }
    // The browser holds this completion until the deletion is reported, so the column is captured
    // weakly. It runs after a full success; after a partial one the browser calls
    // removePlaylistNodes with the deleted ones.
    actions->deleteSelectedPlaylists([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->removeSelectedPlaylistNodes();
        }
    });
}

void OVLocalMusicBrowserRootColumn::renameItem(ui::MenuItem* sender) {
    if (!sender || !outlineView) {
        return;
    }
    // The pointer form of any_cast gives null, not an exception, when the menu item holds
    // something other than a set of rows.
    const auto* rows = std::any_cast<ui::IndexSet>(&sender->representedObject());
    if (!rows) {
        return;
    }
    for (size_t index : *rows) {
        OVBrowserRootNodeRef node = nodeAtRow(static_cast<int>(index));
        if (!node || !isEditablePlaylist(node)) {
            continue;
        }
        // The row is looked up from the node again, and a negative result means that the node is
        // not shown at present.
        const int row = outlineView->rowForItem(node);
        if (row >= 0) {
            startEditing(row, node);
        }
    }
}

// ---- Rows.

void OVLocalMusicBrowserRootColumn::showItems(const OVLibraryItems& items) {
    // Taken before the nodes are rebuilt and handed to finishRebuild at the end, so the selection
    // is carried over by identifier, not by row number.
    const std::optional<std::string> selected = beginRebuild();
    OVBrowserRootNodeRef header;
    for (const OVLibraryItem& item : items) {
        if (auto root = std::dynamic_pointer_cast<OVLocalLibraryRootItem>(item)) {
            if (!root->type()) {
                continue;
            }
            auto node = makeNode(root->sourceType(), root->itemName(), item);
            // A root entry opens the section and becomes the parent for what follows, so it has to
            // come before its children. For a root, "All Songs" and a playlist P, the result is
            // one header with two children in that order.
            if (*root->type() == OVLocalLibraryRootItemType::root) {
                node->type = OVLocalMusicBrowserRootItemType::source;
                rootNodes.push_back(node);
                playlistsParentNode = node;
                header = node;
            } else if (header) {
                OVBrowserRootNode::addChild(header, node);
            }
            continue;
        }
        auto collection = std::dynamic_pointer_cast<OVDataStoreItemCollection>(item);
        if (!collection) {
            continue;
        }
        auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeLocal, collection->name(), item);
        // Registered by identifier so that renaming can find the node later; if an identifier
        // comes twice, the later node takes its place.
        itemNodeMapping[collection->identifier()] = node;
        const OVBrowserRootNodeRef& parent = isFixedCollection(collection->identifier()) ? header : playlistsParentNode;
        if (parent) {
            OVBrowserRootNode::addChild(parent, node);
        }
    }
    finishRebuild(selected);
}

double OVLocalMusicBrowserRootColumn::heightOfRow(const OVBrowserRootNodeRef& item) {
    return isHeaderNode(item) ? kHeaderRowHeight : kRowHeight;
}

bool OVLocalMusicBrowserRootColumn::shouldSelectItem(const OVBrowserRootNodeRef& item) {
    // The header and other root items are captions, not collections, so they can't be chosen.
    return !(item && std::dynamic_pointer_cast<OVLibraryRootItem>(item->representedObject));
}

std::shared_ptr<ui::View> OVLocalMusicBrowserRootColumn::viewForItem(ui::TableColumn* /*column*/,
                                                                     const OVBrowserRootNodeRef& item) {
    if (!outlineView || !item) {
        return nullptr;
    }
    const std::string name = item->name.value_or("");
    if (isHeaderNode(item)) {
        auto cell = std::dynamic_pointer_cast<OVBrowserPlayListCellView>(
            OVBrowserRootCells::cell(*outlineView, kHeaderCellIdentifier));
        if (!cell) {
            return nullptr;
        }
        OVBrowserRootCells::showName(*cell, name);
        if (cell->addPlayListButton) {
            cell->addPlayListButton->setHidden(false);
            // The button's cell carries the node it belongs to.
            cell->addPlayListButton->cell()->setRepresentedObject(std::any(item));
        }
        cell->actionDelegate.reset();
        cell->delegate = weak_from_this();
        OVBrowserRootCells::showPicture(*cell, nullptr);
        OVBrowserRootCells::applyTitleLook(*cell);
        return cell;
    }
    // Every node of this section is made here, as a local node.
    const bool sourceRow =
        item->sourceType == sourceType &&
        std::static_pointer_cast<OVLocalMusicBrowserRootNode>(item)->type == OVLocalMusicBrowserRootItemType::source;
    auto cell = OVBrowserRootCells::cell(*outlineView, sourceRow ? kRootCellIdentifier : kChildCellIdentifier);
    if (!cell) {
        return nullptr;
    }
    OVBrowserRootCells::showName(*cell, name);
    // Cleared for rows of both kinds and set again below for editable playlists, so a cell that
    // was used before does not keep sending its edits.
    cell->actionDelegate.reset();
    if (sourceRow) {
        OVBrowserRootCells::showPicture(*cell, kRootNodeImage);
        OVBrowserRootCells::applyTitleLook(*cell);
        return cell;
    }
    // A node without a row gives a negative number, which must not be cast to an index; it gets
    // the normal look.
    const int row = outlineView->rowForItem(item);
    OVBrowserRootCells::applyEntryLook(*cell, row >= 0 && selectedIndices.contains(static_cast<size_t>(row))
                                                  ? selectedState()
                                                  : OVRowViewState::ovRowViewStateNormal);
    if (auto field = cell->textField(); field && isEditablePlaylist(item)) {
        cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
        field->setEditable(true);
        field->setSelectable(true);
        // Holds the node for textDidEndEditing, which otherwise has just the field and no way to
        // tell the playlist.
        field->cell()->setRepresentedObject(std::any(item));
    }
    return cell;
}

// ---- Editing.

void OVLocalMusicBrowserRootColumn::startEditing(int row, const OVBrowserRootNodeRef& node) {
    // Callers must have checked outlineView and that the row is at least 0: the view is used here
    // without a test, and a negative row would become a huge index in the cast. The row is
    // scrolled into view and selected before its cell is asked for.
    outlineView->scrollRowToVisible(row);
    outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, true));
    if (!cell || !cell->textField()) {
        return;
    }
    auto field = cell->textField();
    // Set here again, so the edit does not depend on how viewForItem left the cell.
    field->setEditable(true);
    field->setSelectable(true);
    field->cell()->setRepresentedObject(std::any(node));
    cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
    // Selecting the text comes last, once the field is editable and holds its node; insertPlaylist
    // looks for the field's editor right after this.
    field->selectText(nullptr);
}

void OVLocalMusicBrowserRootColumn::insertPlaylist(const std::shared_ptr<OVDataStoreItemCollection>& playlist) {
    // Each way out of this method either replays the held keys or cancels them; a new early return
    // has to do the same, or the column would go on waiting for a name.
    if (!playlistsParentNode || !playlist) {
        pendingName.cancel();
        return;
    }
    if (auto browser = delegate.lock()) {
        browser->clearSourceSelection();
    }
    auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeLocal, playlist->name(), playlist);
    // The node is attached and registered even when there is no outline yet, so the playlist is
    // already in place when one is shown.
    OVBrowserRootNode::addChild(playlistsParentNode, node);
    itemNodeMapping[playlist->identifier()] = node;
    if (!outlineView) {
        pendingName.cancel();
        return;
    }
    // The order matters: a child has a row number once its parent has been reloaded and expanded,
    // and rowForItem below depends on that.
    outlineView->reloadItem(playlistsParentNode, true);
    if (!outlineView->isItemExpanded(playlistsParentNode)) {
        outlineView->expandItem(playlistsParentNode);
    }
    tellRowsChanged(1, true);
    const int row = outlineView->rowForItem(node);
    if (row >= 0) {
        startEditing(row, node);
    }
    // startEditing does not say whether it succeeded, so the cell is fetched again and its editor
    // tested. The held keys go into the editor if there is one.
    auto* cell = row >= 0 ? dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false)) : nullptr;
    ui::TextView* editor = cell && cell->textField() ? cell->textField()->currentEditor() : nullptr;
    if (editor) {
        pendingName.replayInto(*editor);
    } else {
        pendingName.cancel();
    }
}

void OVLocalMusicBrowserRootColumn::beginRenaming(const OVLibraryItem& item) {
    if (!playlistsParentNode || !item || !outlineView) {
        return;
    }
    auto found = itemNodeMapping.find(item->identifier());
    if (found == itemNodeMapping.end()) {
        return;
    }
    // A child of a collapsed header has no row, so the header is opened before the row is asked
    // for.
    if (!outlineView->isItemExpanded(playlistsParentNode)) {
        outlineView->expandItem(playlistsParentNode);
    }
    const int row = outlineView->rowForItem(found->second);
    if (row >= 0) {
        startEditing(row, found->second);
    }
}

void OVLocalMusicBrowserRootColumn::textDidEndEditing(const fnd::NotificationCenter::Notification& notification) {
    if (!outlineView) {
        return;
    }
    // The notification names the field; it is found among the shown cells rather than trusted as one.
    std::shared_ptr<ui::TextField> field;
    // Pointers are compared and the notification's object is not cast, so an end of editing in
    // some other field finds no match and is ignored.
    for (int row = 0; row < outlineView->numberOfRows() && !field; ++row) {
        auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
        if (cell && cell->textField() && cell->textField().get() == notification.object) {
            field = cell->textField();
        }
    }
    if (!field || field->identifier() != kEditedFieldIdentifier) {
        return;
    }
    // The cell holds the node that viewForItem or startEditing stored. A copy is taken, which
    // keeps the node alive after the cell has been given another one.
    const auto* held = std::any_cast<OVBrowserRootNodeRef>(&field->cell()->representedObject());
    OVBrowserRootNodeRef node = held ? *held : nullptr;
    auto playlist = collectionOf(node);
    if (!playlist) {
        return;
    }
    const std::string text = field->stringValue();
    // An emptied name is treated as a change of mind: the old name is put back in the field and no
    // request is sent.
    if (text.empty()) {
        field->setStringValue(node->name.value_or(""));
        return;
    }
    auto actions = libraryActions.lock();
    if (!actions) {
        return;
    }
    // The node keeps its old name until the store has taken the new one. After a refusal the
    // completion does not run, and the browser calls beginRenaming or updateName instead. The node
    // is captured strongly and gets its name even if the column has gone; the row is reloaded just
    // when the column and its outline remain.
    actions->renamePlaylist(playlist, text, [weak = weak_from_this(), node, text] {
        auto self = weak.lock();
        node->name = text;
        if (self && self->outlineView) {
            self->outlineView->reloadItem(node);
        }
    });
}

void OVLocalMusicBrowserRootColumn::updateName(const OVLibraryItem& item) {
    if (!item) {
        return;
    }
    auto found = itemNodeMapping.find(item->identifier());
    if (found == itemNodeMapping.end()) {
        return;
    }
    // Copies the item's own name over the node's, and the reload then replaces the text the user
    // had typed.
    found->second->name = item->name();
    if (outlineView) {
        outlineView->reloadItem(found->second);
    }
}

// ---- Deleting.

OVLibraryItems OVLocalMusicBrowserRootColumn::selectedUserPlaylists() const {
    OVLibraryItems playlists;
    // Picks the user's playlists out of a mixed selection: with "All Songs" and playlists P and Q
    // selected, the result holds P and Q. Rows of other sources are passed over.
    for (size_t row : selectedIndices) {
        OVBrowserRootNodeRef node = nodeAtRow(static_cast<int>(row));
        if (node && node->sourceType == sourceType && isUserPlaylist(node->representedObject)) {
            playlists.push_back(node->representedObject);
        }
    }
    return playlists;
}

void OVLocalMusicBrowserRootColumn::removeSelectedPlaylistNodes() {
    removePlaylistNodes(selectedUserPlaylists());
}

void OVLocalMusicBrowserRootColumn::removePlaylistNodes(const OVLibraryItems& playlists) {
    if (!outlineView || !playlistsParentNode) {
        return;
    }
    // Playlists are matched by identifier, not by pointer, so an item object from another load
    // still finds its node. Fixed collections are filtered out here and can't lose their rows this
    // way.
    std::set<std::string> doomed;
    for (const OVLibraryItem& playlist : playlists) {
        if (isUserPlaylist(playlist)) {
            doomed.insert(playlist->identifier());
        }
    }
    // These are positions among the header's children, not outline rows: with the four fixed
    // collections first and then P and Q, deleting Q gives index 5. They are gathered before
    // anything is removed, because a removal shifts the positions behind it.
    ui::IndexSet indexes;
    const auto& children = playlistsParentNode->childNodes;
    for (size_t index = 0; index < children.size(); ++index) {
        const OVLibraryItem& item = children[index]->representedObject;
        if (item && doomed.contains(item->identifier())) {
            indexes.add(index);
        }
    }
    // If the rows have already gone, nothing is removed and no change is announced.
    if (indexes.isEmpty()) {
        return;
    }
    removeChildNodes(indexes, playlistsParentNode);
    tellRowsChanged(static_cast<int64_t>(indexes.count()), false);
}
