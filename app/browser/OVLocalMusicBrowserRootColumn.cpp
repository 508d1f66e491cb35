#include "app/browser/OVLocalMusicBrowserRootColumn.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/controls/OVCustomTextFieldCell.h"
#include "app/core/SystemInformation.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <any>
#include <set>

namespace {

constexpr double kCellWidth = 216;
constexpr double kTextInset = 20;
constexpr double kTextHeight = 20;
constexpr double kPlusSize = 20;
constexpr double kImageSize = 16;
// The first platform version whose menus take plain titles.
constexpr int64_t kPlainMenuTitlesFrom = 1014;

OVBrowserRootNodeRef nodeOf(const ui::OutlineView::Item& item) {
    return std::static_pointer_cast<OVBrowserRootNode>(item);
}

std::shared_ptr<OVDataStoreItemCollection> collectionOf(const OVBrowserRootNodeRef& node) {
    return node ? std::dynamic_pointer_cast<OVDataStoreItemCollection>(node->representedObject) : nullptr;
}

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

std::shared_ptr<OVLocalMusicBrowserRootNode> makeNode(std::optional<OVMusicDataStoreType> type,
                                                      std::optional<std::string> name, OVLibraryItem item) {
    auto node = std::make_shared<OVLocalMusicBrowserRootNode>();
    node->sourceType = type;
    node->name = std::move(name);
    node->representedObject = std::move(item);
    return node;
}

std::shared_ptr<ui::TextField> makeNameField(double y, bool editedCell) {
    const ui::Rect frame{kTextInset, y, kCellWidth - 2 * kTextInset, kTextHeight};
    auto field = editedCell ? std::make_shared<ui::TextField>(frame, std::make_shared<OVCustomTextFieldCell>())
                            : std::make_shared<ui::TextField>(frame);
    field->setBezeled(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    field->setEditable(false);
    field->setSelectable(false);
    field->setUsesSingleLineMode(true);
    field->setAutoresizingMask(ui::View::kWidthSizable);
    return field;
}

} // namespace

bool OVLocalMusicBrowserRootColumn::isFixedCollection(const std::string& identifier) {
    return identifier == "All Songs" || identifier == "Recently Added" || identifier == "Recently Played" ||
           identifier == "Most Played";
}

OVLocalMusicBrowserRootColumn::OVLocalMusicBrowserRootColumn() {
    sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
}

OVLocalMusicBrowserRootColumn::~OVLocalMusicBrowserRootColumn() = default;

bool OVLocalMusicBrowserRootColumn::isHeaderNode(const OVBrowserRootNodeRef& node) {
    auto root = node ? std::dynamic_pointer_cast<OVLibraryRootItem>(node->representedObject) : nullptr;
    return root && root->itemIdentifier() == kMyLibrary;
}

OVBrowserRootNodeRef OVLocalMusicBrowserRootColumn::nodeAtRow(int row) const {
    if (!outlineView || row < 0 || row >= outlineView->numberOfRows()) {
        return nullptr;
    }
    return nodeOf(outlineView->itemAtRow(row));
}

// ---- Menus.

void OVLocalMusicBrowserRootColumn::ensureMenus() {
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
            if (plain) {
                item->setTitle(text);
                continue;
            }
            ui::TextAttributes attributes;
            attributes.foregroundColor = kMenuTextColor;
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
    const int row = outlineView->rowAtPoint(outlineView->convertPointFromView(event.locationInWindow(), nullptr));
    OVBrowserRootNodeRef node = nodeAtRow(row);
    if (!node || isHeaderNode(node)) {
        ensureMenus();
        return emptyAreaActionMenu;
    }
    if (node->sourceType != sourceType || !isUserPlaylist(node->representedObject)) {
        return nullptr;
    }
    if (!selectedIndices.contains(static_cast<size_t>(row))) {
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    }
    // A name being edited ends before its menu shows.
    auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
    ui::Window* window = outlineView->window();
    if (window && (!cell || (cell->textField() && cell->textField()->currentEditor()))) {
        window->makeFirstResponder(outlineView.get());
    }
    ensureMenus();
    if (playlistActionMenu) {
        for (const auto& item : playlistActionMenu->items()) {
            item->setRepresentedObject(std::any(selectedIndices));
        }
    }
    return playlistActionMenu;
}

bool OVLocalMusicBrowserRootColumn::keyDown(const ui::Event& event) {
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
    const auto* rows = std::any_cast<ui::IndexSet>(&sender->representedObject());
    if (!rows) {
        return;
    }
    for (size_t index : *rows) {
        OVBrowserRootNodeRef node = nodeAtRow(static_cast<int>(index));
        if (!node || !isEditablePlaylist(node)) {
            continue;
        }
        const int row = outlineView->rowForItem(node);
        if (row >= 0) {
            startEditing(row, node);
        }
    }
}

// ---- Rows.

void OVLocalMusicBrowserRootColumn::showItems(const OVLibraryItems& items) {
    // The rows are built anew: the selected collection is found again by its identifier.
    std::optional<std::string> selected;
    if (!selectedIndices.isEmpty()) {
        OVBrowserRootNodeRef node = nodeAtRow(static_cast<int>(selectedIndices.firstIndex()));
        if (node && node->representedObject) {
            selected = node->representedObject->identifier();
        }
    }
    rootNodes.clear();
    itemNodeMapping.clear();
    playlistsParentNode.reset();
    selectedIndices.removeAll();
    if (outlineView) {
        outlineView->setHidden(false);
    }
    OVBrowserRootNodeRef header;
    for (const OVLibraryItem& item : items) {
        if (auto root = std::dynamic_pointer_cast<OVLocalLibraryRootItem>(item)) {
            if (!root->type()) {
                continue;
            }
            auto node = makeNode(root->sourceType(), root->itemName(), item);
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
        itemNodeMapping[collection->identifier()] = node;
        const OVBrowserRootNodeRef& parent = isFixedCollection(collection->identifier()) ? header : playlistsParentNode;
        if (parent) {
            OVBrowserRootNode::addChild(parent, node);
        }
    }
    if (!outlineView) {
        return;
    }
    outlineView->reloadData();
    for (const OVBrowserRootNodeRef& node : rootNodes) {
        expandNode(node);
    }
    if (!selected) {
        return;
    }
    auto found = itemNodeMapping.find(*selected);
    const int row = found == itemNodeMapping.end() ? -1 : outlineView->rowForItem(found->second);
    if (row < 0) {
        return;
    }
    selectedIndices.add(static_cast<size_t>(row));
    if (outlineView->selectedRow() != row) {
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    } else {
        setState(row, OVRowViewState::ovRowViewStateActive);
    }
}

double OVLocalMusicBrowserRootColumn::heightOfRow(const OVBrowserRootNodeRef& item) {
    return isHeaderNode(item) ? kHeaderRowHeight : kRowHeight;
}

bool OVLocalMusicBrowserRootColumn::shouldSelectItem(const OVBrowserRootNodeRef& item) {
    return !(item && std::dynamic_pointer_cast<OVLibraryRootItem>(item->representedObject));
}

void OVLocalMusicBrowserRootColumn::registerCells(ui::TableView& table) {
    if (cellsRegisteredOn_ == &table) {
        return;
    }
    cellsRegisteredOn_ = &table;
    table.registerViewFactory(kHeaderCellIdentifier, [] {
        auto cell = std::make_shared<OVBrowserPlayListCellView>(ui::Rect{0, 0, kCellWidth, kHeaderRowHeight});
        auto field = makeNameField((kHeaderRowHeight - kTextHeight) / 2, false);
        field->setFrame(
            {kTextInset, (kHeaderRowHeight - kTextHeight) / 2, kCellWidth - 2 * kTextInset - kPlusSize, kTextHeight});
        cell->setTextField(field);
        cell->addSubview(field);
        auto plus =
            ui::Button::buttonWithImage(ui::Image::named("plus"), cell.get(),
                                        ui::Action("createPlayList:", &OVBrowserPlayListCellView::createPlayList));
        plus->setFrame(
            {kCellWidth - kTextInset - kPlusSize / 2, (kHeaderRowHeight - kPlusSize) / 2, kPlusSize, kPlusSize});
        plus->setBordered(false);
        plus->setAutoresizingMask(ui::View::kMinXMargin);
        cell->addSubview(plus);
        cell->addPlayListButton = plus;
        cell->awakeFromNib();
        return cell;
    });
    table.registerViewFactory(kChildCellIdentifier, [] {
        auto cell = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, kCellWidth, kRowHeight});
        auto field = makeNameField((kRowHeight - kTextHeight) / 2, true);
        field->setIdentifier(kEditedFieldIdentifier);
        cell->setTextField(field);
        cell->addSubview(field);
        cell->awakeFromNib();
        return cell;
    });
    table.registerViewFactory(kRootCellIdentifier, [] {
        auto cell = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, kCellWidth, kRowHeight});
        auto image = std::make_shared<ui::ImageView>(
            ui::Rect{kTextInset / 2, (kRowHeight - kImageSize) / 2, kImageSize, kImageSize});
        cell->setImageView(image);
        cell->addSubview(image);
        auto field = makeNameField((kRowHeight - kTextHeight) / 2, false);
        field->setFrame({kTextInset + kImageSize, (kRowHeight - kTextHeight) / 2,
                         kCellWidth - 2 * kTextInset - kImageSize, kTextHeight});
        cell->setTextField(field);
        cell->addSubview(field);
        cell->awakeFromNib();
        return cell;
    });
}

std::shared_ptr<ui::View> OVLocalMusicBrowserRootColumn::viewForItem(ui::TableColumn* /*column*/,
                                                                     const OVBrowserRootNodeRef& item) {
    if (!outlineView || !item) {
        return nullptr;
    }
    registerCells(*outlineView);
    const void* cellOwner = owner.lock().get();
    const std::string name = item->name.value_or("");
    if (isHeaderNode(item)) {
        auto cell = std::dynamic_pointer_cast<OVBrowserPlayListCellView>(
            outlineView->makeViewWithIdentifier(kHeaderCellIdentifier, cellOwner));
        if (!cell) {
            return nullptr;
        }
        if (auto field = cell->textField()) {
            field->setEditable(false);
            field->setSelectable(false);
            field->setStringValue(name);
        }
        // The outline's sections share header cells: the Music section's hides the "+" and shows its picture.
        if (cell->addPlayListButton) {
            cell->addPlayListButton->setHidden(false);
            cell->addPlayListButton->cell()->setRepresentedObject(std::any(item));
        }
        if (cell->imageView()) {
            cell->imageView()->setImage(nullptr);
        }
        cell->textNormalColor = kHeaderTextColor;
        cell->textSelectionColor = kHeaderTextColor;
        cell->textFontSize = 12;
        cell->state = OVRowViewState::ovRowViewStateNormal;
        cell->delegate = weak_from_this();
        cell->applyTextStyle();
        return cell;
    }
    // Every node of this section is made here, as a local node.
    const bool sourceRow =
        item->sourceType == sourceType &&
        std::static_pointer_cast<OVLocalMusicBrowserRootNode>(item)->type == OVLocalMusicBrowserRootItemType::source;
    auto cell = std::dynamic_pointer_cast<OVBrowserRootCellView>(
        outlineView->makeViewWithIdentifier(sourceRow ? kRootCellIdentifier : kChildCellIdentifier, cellOwner));
    if (!cell) {
        return nullptr;
    }
    auto field = cell->textField();
    if (field) {
        field->setEditable(false);
        field->setSelectable(false);
        field->setStringValue(name);
        field->cell()->setRepresentedObject(std::any());
    }
    cell->actionDelegate.reset();
    if (sourceRow) {
        if (cell->imageView()) {
            cell->imageView()->setImage(ui::Image::named(kRootNodeImage));
        }
        cell->textNormalColor = kHeaderTextColor;
        cell->textSelectionColor = kHeaderTextColor;
        cell->textFontSize = 12;
        cell->state = OVRowViewState::ovRowViewStateNormal;
        cell->applyTextStyle();
        return cell;
    }
    const int row = outlineView->rowForItem(item);
    if (row >= 0 && selectedIndices.contains(static_cast<size_t>(row))) {
        ui::Window* window = outlineView->window();
        const bool focused = window && window->firstResponder() == outlineView.get();
        cell->state = focused ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateDeActive;
    } else {
        cell->state = OVRowViewState::ovRowViewStateNormal;
    }
    cell->textFontSize = 14;
    cell->textNormalColor = kChildTextColor;
    cell->textSelectionColor = kSelectedTextColor;
    if (cell->imageView()) {
        cell->imageView()->setImage(nullptr);
    }
    cell->applyTextStyle();
    if (isEditablePlaylist(item) && field) {
        cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
        field->setEditable(true);
        field->setSelectable(true);
        field->cell()->setRepresentedObject(std::any(item));
    }
    return cell;
}

void OVLocalMusicBrowserRootColumn::setState(int row, OVRowViewState state) {
    if (!outlineView || row < 0 || row >= outlineView->numberOfRows()) {
        return;
    }
    if (auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false))) {
        cell->state = state;
        cell->setNeedsDisplay(true);
    }
}

void OVLocalMusicBrowserRootColumn::deselectAll() {
    if (!outlineView) {
        return;
    }
    for (size_t row : selectedIndices) {
        setState(static_cast<int>(row), OVRowViewState::ovRowViewStateNormal);
    }
    selectedIndices.removeAll();
}

void OVLocalMusicBrowserRootColumn::didRemoveRows(const ui::IndexSet& rows) {
    if (!outlineView) {
        return;
    }
    ui::IndexSet kept;
    for (size_t row : selectedIndices) {
        if (rows.contains(row)) {
            setState(static_cast<int>(row), OVRowViewState::ovRowViewStateNormal);
        } else {
            kept.add(row);
        }
    }
    selectedIndices = kept;
}

void OVLocalMusicBrowserRootColumn::selectionDidChange(const fnd::NotificationCenter::Notification& /*notification*/) {
    if (!outlineView) {
        return;
    }
    const int row = outlineView->selectedRow();
    OVBrowserRootNodeRef node = nodeAtRow(row);
    if (!node) {
        return;
    }
    auto browser = delegate.lock();
    const OVLibraryItem item = node->representedObject;
    if (item && browser) {
        browser->didSelectItem(item, *this);
    }
    deselectAll();
    selectedIndices.add(static_cast<size_t>(row));
    setState(row, OVRowViewState::ovRowViewStateActive);
    if (!item) {
        return;
    }
    if (browser) {
        browser->loadItemContents(item, *this);
    }
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        fnd::Dictionary{{"CollectionType", fnd::Value(0)}, {"Identifier", fnd::Value(item->identifier())}});
}

// ---- Editing.

void OVLocalMusicBrowserRootColumn::startEditing(int row, const OVBrowserRootNodeRef& node) {
    outlineView->scrollRowToVisible(row);
    outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, true));
    if (!cell || !cell->textField()) {
        return;
    }
    auto field = cell->textField();
    field->setEditable(true);
    field->setSelectable(true);
    field->cell()->setRepresentedObject(std::any(node));
    cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
    field->selectText(nullptr);
}

void OVLocalMusicBrowserRootColumn::insertPlaylist(const std::shared_ptr<OVDataStoreItemCollection>& playlist) {
    if (!playlistsParentNode || !playlist) {
        pendingName.cancel();
        return;
    }
    if (auto browser = delegate.lock()) {
        browser->clearSourceSelection();
    }
    auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeLocal, playlist->name(), playlist);
    OVBrowserRootNode::addChild(playlistsParentNode, node);
    itemNodeMapping[playlist->identifier()] = node;
    if (!outlineView) {
        pendingName.cancel();
        return;
    }
    outlineView->reloadItem(playlistsParentNode, true);
    if (!outlineView->isItemExpanded(playlistsParentNode)) {
        outlineView->expandItem(playlistsParentNode);
    }
    tellRowsChanged(1, true);
    const int row = outlineView->rowForItem(node);
    if (row >= 0) {
        startEditing(row, node);
    }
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
    for (int row = 0; row < outlineView->numberOfRows() && !field; ++row) {
        auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
        if (cell && cell->textField() && cell->textField().get() == notification.object) {
            field = cell->textField();
        }
    }
    if (!field || field->identifier() != kEditedFieldIdentifier) {
        return;
    }
    const auto* held = std::any_cast<OVBrowserRootNodeRef>(&field->cell()->representedObject());
    OVBrowserRootNodeRef node = held ? *held : nullptr;
    auto playlist = collectionOf(node);
    if (!playlist) {
        return;
    }
    const std::string text = field->stringValue();
    if (text.empty()) {
        field->setStringValue(node->name.value_or(""));
        return;
    }
    auto actions = libraryActions.lock();
    if (!actions) {
        return;
    }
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
    found->second->name = item->name();
    if (outlineView) {
        outlineView->reloadItem(found->second);
    }
}

// ---- Deleting.

OVLibraryItems OVLocalMusicBrowserRootColumn::selectedUserPlaylists() const {
    OVLibraryItems playlists;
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
    std::set<std::string> doomed;
    for (const OVLibraryItem& playlist : playlists) {
        if (isUserPlaylist(playlist)) {
            doomed.insert(playlist->identifier());
        }
    }
    ui::IndexSet indexes;
    const auto& children = playlistsParentNode->childNodes;
    for (size_t index = 0; index < children.size(); ++index) {
        const OVLibraryItem& item = children[index]->representedObject;
        if (item && doomed.contains(item->identifier())) {
            indexes.add(index);
        }
    }
    if (indexes.isEmpty()) {
        return;
    }
    removeChildNodes(indexes, playlistsParentNode);
    tellRowsChanged(static_cast<int64_t>(indexes.count()), false);
}

// ---- Selecting a collection from outside.

void OVLocalMusicBrowserRootColumn::reloadSelection(const OVLibraryItem& item) {
    if (auto browser = delegate.lock()) {
        browser->didSelectItem(item, *this);
        browser->loadItemContents(item, *this);
    }
}

void OVLocalMusicBrowserRootColumn::selectPlaylist(const std::string& identifier) {
    if (!playlistsParentNode || playlistsParentNode->childNodes.empty() || !outlineView) {
        return;
    }
    for (const OVBrowserRootNodeRef& child : playlistsParentNode->childNodes) {
        const OVLibraryItem& item = child->representedObject;
        if (!item || item->identifier() != identifier) {
            continue;
        }
        const int row = outlineView->rowForItem(child);
        if (row < 0) {
            return;
        }
        const int previous = outlineView->selectedRow();
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
        // The same row again posts no change: its songs are read here instead.
        if (row == previous) {
            reloadSelection(item);
        }
        return;
    }
}

void OVLocalMusicBrowserRootColumn::tellRowsChanged(int64_t count, bool inserted) {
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
