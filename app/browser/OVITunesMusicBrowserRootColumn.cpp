#include "app/browser/OVITunesMusicBrowserRootColumn.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/controls/OVCustomTextFieldCell.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <any>

namespace {

constexpr double kCellWidth = 216;
constexpr double kTextInset = 20;
constexpr double kTextHeight = 20;
constexpr double kImageSize = 16;
constexpr double kExpandButtonSize = 16;
constexpr double kPlusSize = 20;
// The identifier of an editable name's text field (the local section renames its playlists in "ChildNode" cells,
// which the sections share).
constexpr const char* kEditedFieldIdentifier = "Custom";

OVBrowserRootNodeRef nodeOf(const ui::OutlineView::Item& item) {
    return std::static_pointer_cast<OVBrowserRootNode>(item);
}

std::shared_ptr<OVLocalMusicBrowserRootNode> makeNode(std::optional<OVMusicDataStoreType> type,
                                                      std::optional<std::string> name, OVLibraryItem item) {
    auto node = std::make_shared<OVLocalMusicBrowserRootNode>();
    node->sourceType = type;
    node->name = std::move(name);
    node->representedObject = std::move(item);
    return node;
}

std::shared_ptr<ui::TextField> makeNameField(ui::Rect frame, bool editedCell) {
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

// A plain row; the "ChildNode" kind carries the editable field the local section's renaming needs.
std::shared_ptr<OVBrowserRootCellView> makeRowCell(bool editable) {
    auto cell = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, kCellWidth, OVBrowserRootColumn::kRowHeight});
    auto field = makeNameField(
        {kTextInset, (OVBrowserRootColumn::kRowHeight - kTextHeight) / 2, kCellWidth - 2 * kTextInset, kTextHeight},
        editable);
    if (editable) {
        field->setIdentifier(kEditedFieldIdentifier);
    }
    cell->setTextField(field);
    cell->addSubview(field);
    return cell;
}

// A folder's row: a click anywhere on it (the hidden button) or on its arrow opens or closes it.
std::shared_ptr<OVBrowserRootCellView> makeFolderCell() {
    auto cell = makeRowCell(false);
    const ui::Action action("expandItem:", &OVBrowserRootCellView::expandItem);
    auto hidden = ui::Button::buttonWithTitle("", cell.get(), action);
    hidden->setFrame(cell->bounds());
    hidden->setBordered(false);
    hidden->setTransparent(true);
    hidden->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(hidden);
    cell->hiddenButton = hidden;
    auto expand = ui::Button::buttonWithImage(ui::Image::named(OVITunesMusicBrowserRootColumn::kCollapsedImage),
                                              cell.get(), action);
    expand->setFrame({kCellWidth - kTextInset - kExpandButtonSize / 2,
                      (OVBrowserRootColumn::kRowHeight - kExpandButtonSize) / 2, kExpandButtonSize, kExpandButtonSize});
    expand->setBordered(false);
    expand->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(expand);
    cell->childExpandButton = expand;
    return cell;
}

std::shared_ptr<OVBrowserPlayListCellView> makeHeaderCell() {
    constexpr double height = OVITunesMusicBrowserRootColumn::kHeaderRowHeight;
    auto cell = std::make_shared<OVBrowserPlayListCellView>(ui::Rect{0, 0, kCellWidth, height});
    auto image =
        std::make_shared<ui::ImageView>(ui::Rect{kTextInset / 2, (height - kImageSize) / 2, kImageSize, kImageSize});
    cell->setImageView(image);
    cell->addSubview(image);
    auto field = makeNameField({kTextInset + kImageSize, (height - kTextHeight) / 2,
                                kCellWidth - 2 * kTextInset - kImageSize - kPlusSize, kTextHeight},
                               false);
    cell->setTextField(field);
    cell->addSubview(field);
    // The sections share their cells by identifier: the local section's header shows this "+", this one hides it.
    auto plus = ui::Button::buttonWithImage(ui::Image::named("plus"), cell.get(),
                                            ui::Action("createPlayList:", &OVBrowserPlayListCellView::createPlayList));
    plus->setFrame({kCellWidth - kTextInset - kPlusSize / 2, (height - kPlusSize) / 2, kPlusSize, kPlusSize});
    plus->setBordered(false);
    plus->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(plus);
    cell->addPlayListButton = plus;
    return cell;
}

// A playlist folder of the library (not the section's header, which is a root entry).
bool isLibraryFolder(const OVBrowserRootNodeRef& node) {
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
    return std::static_pointer_cast<OVLocalMusicBrowserRootNode>(node)->type == OVLocalMusicBrowserRootItemType::source;
}

OVBrowserRootNodeRef OVITunesMusicBrowserRootColumn::nodeAtRow(int row) const {
    if (!outlineView || row < 0 || row >= outlineView->numberOfRows()) {
        return nullptr;
    }
    return nodeOf(outlineView->itemAtRow(row));
}

void OVITunesMusicBrowserRootColumn::unload() {
    itemNodeMapping.clear();
    playlistsParentNode.reset();
    OVBrowserRootColumn::unload();
}

// ---- Rows.

void OVITunesMusicBrowserRootColumn::showItems(const OVLibraryItems& items) {
    // A reload builds the rows anew (rows kept from the last would show every playlist twice); the selected
    // playlist is found again by its identifier.
    std::optional<std::string> selected;
    if (!selectedIndices.isEmpty()) {
        OVBrowserRootNodeRef node = nodeAtRow(static_cast<int>(selectedIndices.firstIndex()));
        if (node && node->sourceType == sourceType && node->representedObject) {
            selected = node->representedObject->identifier();
        }
    }
    rootNodes.clear();
    itemNodeMapping.clear();
    playlistsParentNode.reset();
    selectedIndices.removeAll();
    selectedNode_.reset();
    if (outlineView) {
        outlineView->setHidden(false);
    }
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
            if (parentID != 0) {
                // A folder listed after its playlists is not known yet: they hang under the header.
                if (auto found = itemNodeMapping.find(std::to_string(parentID)); found != itemNodeMapping.end()) {
                    parent = found->second;
                }
            }
            itemNodeMapping[playlist->identifier()] = node;
            attach(node, parent);
            continue;
        }
        auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeITunes, item->name(), item);
        itemNodeMapping[item->identifier()] = node;
        attach(node, current);
    }
    if (!outlineView) {
        return;
    }
    outlineView->reloadData();
    // The header opens with its playlists; folders stay closed (expandsWithParent).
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
    selectedNode_ = found->second;
    if (outlineView->selectedRow() != row) {
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    } else {
        setState(row, OVRowViewState::ovRowViewStateActive);
    }
}

double OVITunesMusicBrowserRootColumn::heightOfRow(const OVBrowserRootNodeRef& item) {
    return isHeaderNode(item) ? kHeaderRowHeight : kRowHeight;
}

bool OVITunesMusicBrowserRootColumn::shouldSelectItem(const OVBrowserRootNodeRef& item) {
    return item && !isHeaderNode(item) && item->childNodes.empty();
}

void OVITunesMusicBrowserRootColumn::registerCells(ui::TableView& table) {
    if (cellsRegisteredOn_ == &table) {
        return;
    }
    cellsRegisteredOn_ = &table;
    table.registerViewFactory(kHeaderCellIdentifier, [] {
        auto cell = makeHeaderCell();
        cell->awakeFromNib();
        return cell;
    });
    table.registerViewFactory(kFolderCellIdentifier, [] {
        auto cell = makeFolderCell();
        cell->awakeFromNib();
        return cell;
    });
    table.registerViewFactory(kFolderChildCellIdentifier, [] {
        auto cell = makeRowCell(false);
        cell->awakeFromNib();
        return cell;
    });
    table.registerViewFactory(kChildCellIdentifier, [] {
        auto cell = makeRowCell(true);
        cell->awakeFromNib();
        return cell;
    });
}

OVRowViewState OVITunesMusicBrowserRootColumn::selectedState() const {
    ui::Window* window = outlineView ? outlineView->window() : nullptr;
    const bool focused = window && window->firstResponder() == outlineView.get();
    return focused ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateDeActive;
}

std::shared_ptr<ui::View> OVITunesMusicBrowserRootColumn::viewForItem(ui::TableColumn* /*column*/,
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
        // The library cannot take new playlists (a cell the local section used last may still point at it).
        cell->delegate.reset();
        if (cell->addPlayListButton) {
            cell->addPlayListButton->setHidden(true);
            cell->addPlayListButton->cell()->setRepresentedObject(std::any(item));
        }
        if (cell->imageView()) {
            cell->imageView()->setImage(ui::Image::named(kHeaderImage));
        }
        cell->textNormalColor = kHeaderTextColor;
        cell->textSelectionColor = kHeaderTextColor;
        cell->textFontSize = 12;
        cell->state = OVRowViewState::ovRowViewStateNormal;
        cell->applyTextStyle();
        return cell;
    }
    const bool folder = !item->childNodes.empty();
    const char* identifier = folder                                     ? kFolderCellIdentifier
                             : isLibraryFolder(item->parentNode.lock()) ? kFolderChildCellIdentifier
                                                                        : kChildCellIdentifier;
    auto cell =
        std::dynamic_pointer_cast<OVBrowserRootCellView>(outlineView->makeViewWithIdentifier(identifier, cellOwner));
    if (!cell) {
        return nullptr;
    }
    const int row = outlineView->rowForItem(item);
    cell->state = row >= 0 && selectedIndices.contains(static_cast<size_t>(row)) ? selectedState()
                                                                                 : OVRowViewState::ovRowViewStateNormal;
    if (auto field = cell->textField()) {
        field->setEditable(false);
        field->setSelectable(false);
        field->setStringValue(name);
        field->cell()->setRepresentedObject(std::any());
    }
    if (cell->imageView()) {
        cell->imageView()->setImage(nullptr);
    }
    cell->textFontSize = 14;
    cell->textNormalColor = kChildTextColor;
    cell->textSelectionColor = kSelectedTextColor;
    cell->applyTextStyle();
    cell->actionDelegate.reset();
    if (folder) {
        cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
        const bool open = outlineView->isItemExpanded(item);
        if (cell->childExpandButton) {
            cell->childExpandButton->cell()->setRepresentedObject(std::any(item));
            cell->childExpandButton->setImage(ui::Image::named(open ? kExpandedImage : kCollapsedImage));
        }
        if (cell->hiddenButton) {
            cell->hiddenButton->cell()->setRepresentedObject(std::any(item));
        }
    }
    return cell;
}

// ---- Selection.

void OVITunesMusicBrowserRootColumn::setState(int row, OVRowViewState state) {
    if (!outlineView || row < 0 || row >= outlineView->numberOfRows()) {
        return;
    }
    if (auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false))) {
        cell->state = state;
        cell->setNeedsDisplay(true);
    }
}

void OVITunesMusicBrowserRootColumn::deselectAll() {
    if (!outlineView) {
        return;
    }
    for (size_t row : selectedIndices) {
        setState(static_cast<int>(row), OVRowViewState::ovRowViewStateNormal);
    }
    selectedIndices.removeAll();
    selectedNode_.reset();
}

void OVITunesMusicBrowserRootColumn::didRemoveRows(const ui::IndexSet& rows) {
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
    if (selectedIndices.isEmpty()) {
        selectedNode_.reset();
    }
}

void OVITunesMusicBrowserRootColumn::selectionDidChange(const fnd::NotificationCenter::Notification& /*notification*/) {
    if (!outlineView) {
        return;
    }
    const int row = outlineView->selectedRow();
    OVBrowserRootNodeRef node = nodeAtRow(row);
    if (!node) {
        return;
    }
    if (node == selectedNode_.lock()) {
        // The same playlist at another row (rows came or went above it): not a new choice.
        followSelectedNode(0);
        return;
    }
    auto browser = delegate.lock();
    const OVLibraryItem item = node->representedObject;
    if (item && browser) {
        browser->didSelectItem(item, *this);
    }
    deselectAll();
    selectedIndices.add(static_cast<size_t>(row));
    selectedNode_ = node;
    setState(row, OVRowViewState::ovRowViewStateActive);
    if (!item) {
        return;
    }
    if (browser) {
        browser->loadItemContents(item, *this);
    }
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        fnd::Dictionary{{"CollectionType",
                         fnd::Value(static_cast<int64_t>(rawValue(OVMusicDataStoreType::OVMusicDataStoreTypeITunes)))},
                        {"Identifier", fnd::Value(item->identifier())}});
}

void OVITunesMusicBrowserRootColumn::selectPlaylist(const std::string& identifier) {
    if (!playlistsParentNode || playlistsParentNode->childNodes.empty() || !outlineView) {
        return;
    }
    // Only the header's own playlists are looked at: neither a folder nor a playlist inside one is selected from
    // outside.
    OVBrowserRootNodeRef match;
    for (const OVBrowserRootNodeRef& child : playlistsParentNode->childNodes) {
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
    const int previous = outlineView->selectedRow();
    outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    // The same row again posts no change: its songs are read again here instead.
    if (row == previous) {
        if (auto browser = delegate.lock(); browser && match->representedObject) {
            browser->didSelectItem(match->representedObject, *this);
            browser->loadItemContents(match->representedObject, *this);
        }
    }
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
    if (auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
        cell && cell->childExpandButton) {
        cell->childExpandButton->setImage(ui::Image::named(image));
    }
}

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
        deselectAll();
        return;
    }
    if (selectedIndices.count() == 1 && selectedIndices.firstIndex() == static_cast<size_t>(row)) {
        return;
    }
    for (size_t old : selectedIndices) {
        setState(static_cast<int>(old), OVRowViewState::ovRowViewStateNormal);
    }
    selectedIndices = ui::IndexSet::withIndex(static_cast<size_t>(row));
    setState(row, selectedState());
}

void OVITunesMusicBrowserRootColumn::shiftSelectionDown(int64_t count) {
    followSelectedNode(count);
}

void OVITunesMusicBrowserRootColumn::shiftSelectionUp(int64_t count) {
    followSelectedNode(-count);
}

void OVITunesMusicBrowserRootColumn::tellRowsChanged(int64_t count, bool inserted) {
    if (count <= 0) {
        return;
    }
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
