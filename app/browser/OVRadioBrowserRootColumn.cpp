/*
 * Shows the radio entries as a section of the source outline and keeps one of them selected.
 * showItems turns a flat list into a tree: a title, the entries under it, and collections and
 * other library items under Explore. The selection is held as a node, selectedNode_, because row
 * numbers shift when Explore opens or closes; syncSelectedRow works out selectedIndices from it
 * again. A change in the outline goes through selectionDidChange to handleSelection, which tells
 * the browser, loads the contents and saves the choice. selectEntry restores a saved choice by the
 * same path, opening Explore first where needed.
 */
#include "app/browser/OVRadioBrowserRootColumn.h"

#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OVRadioValidator.h"
#include "app/radio/RadioCollection.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <any>

namespace {

OVBrowserRootNodeRef nodeOf(const ui::OutlineView::Item& item) {
    return std::static_pointer_cast<OVBrowserRootNode>(item);
}

// Gives nullptr for a node that holds a collection or another library item, which is how the
// section tells Explore's children from its fixed entries.
std::shared_ptr<OVRadioLibraryRootItem> rootItemOf(const OVBrowserRootNodeRef& node) {
    return node ? std::dynamic_pointer_cast<OVRadioLibraryRootItem>(node->representedObject) : nullptr;
}

bool isTitleItem(const OVRadioLibraryRootItem& item) {
    // The sign-in entry may have the root type too; leaving it out here lets it be drawn as an
    // entry and not as the title.
    return item.type() == OVRadioLibraryRootItemType::root && !item.isLoginEntry();
}

OVBrowserRootNodeRef makeNode(std::optional<OVMusicDataStoreType> type, std::optional<std::string> name,
                              OVLibraryItem item) {
    auto node = std::make_shared<OVRadioBrowserRootNode>();
    node->sourceType = type;
    node->name = std::move(name);
    node->representedObject = std::move(item);
    return node;
}

} // namespace

OVRadioBrowserRootColumn::OVRadioBrowserRootColumn() {
    // Needed before a row is handled: handleSelection compares each chosen node with it, and
    // saveSelection reads its value without a check.
    sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeRadio;
}

OVRadioBrowserRootColumn::~OVRadioBrowserRootColumn() = default;

bool OVRadioBrowserRootColumn::radioAvailable() const {
    return isRadioServiceEnabled ? isRadioServiceEnabled() : shouldEnableRadioService();
}

// Climbs from the node to its topmost parent. Explore itself counts as under Explore, so callers
// that mean only its children rule it out themselves. With no Explore, or a null node, the answer
// is false.
bool OVRadioBrowserRootColumn::isUnderExplore(const OVBrowserRootNodeRef& node) const {
    for (OVBrowserRootNodeRef each = node; each; each = each->parentNode.lock()) {
        if (each == exploreNode_) {
            return true;
        }
    }
    return false;
}

void OVRadioBrowserRootColumn::unload() {
    selectedNode_.reset();
    exploreNode_.reset();
    selectedIndices.removeAll();
    OVBrowserRootColumn::unload();
}

// ---- Rows.

void OVRadioBrowserRootColumn::showItems(const OVLibraryItems& items) {
    if (outlineView) {
        outlineView->setHidden(false);
    }
    // The nodes are made anew, so the old selected node could not match one of them. Nothing here
    // selects again; that is left to selectEntry.
    rootNodes.clear();
    exploreNode_.reset();
    selectedNode_.reset();
    selectedIndices.removeAll();
    OVBrowserRootNodeRef title;
    // The order of the list makes the tree: title, entry, Explore, A, B gives one top row with two
    // children, and A and B under the second of them.
    for (const OVLibraryItem& item : items) {
        if (auto root = std::dynamic_pointer_cast<OVRadioLibraryRootItem>(item)) {
            // A sign-in entry of the root type also becomes a top row here, without children;
            // selectEntry handles that case.
            if (root->type() == OVRadioLibraryRootItemType::root) {
                title = makeNode(root->sourceType(), root->itemName(), item);
                rootNodes.push_back(title);
                continue;
            }
            // Entries that belong under another kind of entry are not this section's.
            if (root->type() != root->parentType()) {
                continue;
            }
            auto node = makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeRadio, root->itemName(), item);
            // An entry that comes before a title gets no parent and so no row.
            if (title) {
                OVBrowserRootNode::addChild(title, node);
            }
            if (root->type() == OVRadioLibraryRootItemType::explore) {
                exploreNode_ = node;
            }
            continue;
        }
        // Library items that come before Explore in the list are left out.
        if (item && exploreNode_) {
            OVBrowserRootNode::addChild(exploreNode_,
                                        makeNode(OVMusicDataStoreType::OVMusicDataStoreTypeRadio, item->name(), item));
        }
    }
    if (!outlineView) {
        return;
    }
    outlineView->reloadData();
    // Explore's own rule (expandsWithParent) leaves it closed.
    for (const OVBrowserRootNodeRef& node : rootNodes) {
        expandNode(node);
    }
}

bool OVRadioBrowserRootColumn::shouldSelectItem(const OVBrowserRootNodeRef& item) {
    auto root = rootItemOf(item);
    if (root && root->isLoginEntry()) {
        auto browser = delegate.lock();
        // The browser answers for the sign-in entry, so asking here is also what makes it post its
        // notice. Without a browser the entry can be selected.
        return !browser || browser->shouldSelectItem(item->representedObject);
    }
    return OVBrowserRootColumn::shouldSelectItem(item);
}

std::shared_ptr<ui::View> OVRadioBrowserRootColumn::viewForItem(ui::TableColumn* /*column*/,
                                                                const OVBrowserRootNodeRef& item) {
    if (!outlineView || !item || !item->representedObject) {
        return nullptr;
    }
    auto root = rootItemOf(item);
    if (root && isTitleItem(*root)) {
        auto cell = OVBrowserRootCells::cell(*outlineView, kRootCellIdentifier);
        if (!cell) {
            return nullptr;
        }
        OVBrowserRootCells::showName(*cell, item->name.value_or(""));
        // The sign-in entry uses the same cell identifier and does get a delegate, so one left on
        // the cell is cleared for the title.
        cell->actionDelegate.reset();
        OVBrowserRootCells::showPicture(*cell, kRadioImage);
        OVBrowserRootCells::applyTitleLook(*cell);
        return cell;
    }
    const bool explore = item == exploreNode_;
    // The sign-in entry shows the radio picture, which only a "RootNode" cell holds.
    const char* identifier = !root                  ? kExploreChildCellIdentifier
                             : explore              ? kExploreCellIdentifier
                             : root->isLoginEntry() ? kRootCellIdentifier
                                                    : kChildCellIdentifier;
    auto cell = OVBrowserRootCells::cell(*outlineView, identifier);
    if (!cell) {
        return nullptr;
    }
    OVBrowserRootCells::showName(*cell, item->name.value_or(""));
    OVBrowserRootCells::showPicture(*cell, root && root->isLoginEntry() ? kRadioImage : nullptr);
    cell->actionDelegate = std::weak_ptr<OVBrowserRootCellActionDelegate>(shared_from_this());
    if (explore) {
        OVBrowserRootCells::showFolder(*cell, item, outlineView->isItemExpanded(item), kExploreExpandImage,
                                       kExploreDropdownImage);
    }
    // A cell made while its entry is selected gets the selected look at once, so the look does not
    // depend on the cell that setState last changed.
    OVBrowserRootCells::applyEntryLook(*cell, item == selectedNode_ ? OVBrowserRootCells::selectedState(*outlineView)
                                                                    : OVRowViewState::ovRowViewStateNormal);
    return cell;
}

// ---- Selection.

void OVRadioBrowserRootColumn::setState(const OVBrowserRootNodeRef& node, OVRowViewState state) {
    if (!outlineView || !node) {
        return;
    }
    // The row is looked up at each call, as it may have moved since the node was selected. An
    // entry hidden under a closed Explore has no row and is skipped.
    const int row = outlineView->rowForItem(node);
    if (row < 0 || row >= outlineView->numberOfRows()) {
        return;
    }
    if (auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false))) {
        cell->state = state;
        cell->setNeedsDisplay(true);
    }
}

// If Explore on row 3 opens with 4 children, an entry selected on row 4 moves to row 8, and 8 is
// recorded here. A null or hidden entry leaves the indices empty.
void OVRadioBrowserRootColumn::syncSelectedRow() {
    selectedIndices.removeAll();
    if (!outlineView || !selectedNode_) {
        return;
    }
    if (const int row = outlineView->rowForItem(selectedNode_); row >= 0) {
        selectedIndices.add(static_cast<size_t>(row));
    }
}

// Forgets the node and resets its cell but leaves selectedIndices alone; expandItem empties them
// itself.
void OVRadioBrowserRootColumn::deselectAll() {
    setState(selectedNode_, OVRowViewState::ovRowViewStateNormal);
    selectedNode_.reset();
}

void OVRadioBrowserRootColumn::selectionDidChange(const fnd::NotificationCenter::Notification& /*notification*/) {
    if (!outlineView) {
        return;
    }
    // Rows inserted or removed above the selected one move the outline's selection without changing the entry.
    OVBrowserRootNodeRef node = nodeOf(outlineView->itemAtRow(outlineView->selectedRow()));
    if (node && node == selectedNode_) {
        syncSelectedRow();
        return;
    }
    handleSelection();
}

void OVRadioBrowserRootColumn::handleSelection() {
    if (!outlineView) {
        return;
    }
    const int row = outlineView->selectedRow();
    OVBrowserRootNodeRef node = row >= 0 ? nodeOf(outlineView->itemAtRow(row)) : nullptr;
    // The outline may hold rows of other sources, and a choice among those is not this section's
    // to handle.
    if (!node || node->sourceType != sourceType) {
        return;
    }
    const OVLibraryItem item = node->representedObject;
    auto browser = delegate.lock();
    if (item && browser) {
        // The browser hears of the choice while the section still holds the old entry; the
        // contents are loaded only after the new one is recorded.
        browser->didSelectItem(item, *this);
    }
    // The same entry can be handled again through selectEntry, and then its cell is not switched
    // to normal first.
    if (selectedNode_ != node) {
        setState(selectedNode_, OVRowViewState::ovRowViewStateNormal);
    }
    selectedNode_ = node;
    // Follows the assignment above, because the rows are worked out from selectedNode_.
    syncSelectedRow();
    setState(node, OVRowViewState::ovRowViewStateActive);
    if (!item) {
        return;
    }
    if (browser) {
        browser->loadItemContents(item, *this);
    }
    saveSelection(item);
}

void OVRadioBrowserRootColumn::saveSelection(const OVLibraryItem& item) {
    std::optional<fnd::Dictionary> saved;
    if (auto root = std::dynamic_pointer_cast<OVRadioLibraryRootItem>(item)) {
        // While radio is unavailable a root entry is not saved as such: type 0 and kAllSongs are
        // stored in its place.
        if (!radioAvailable()) {
            saved = fnd::Dictionary{{"CollectionType", fnd::Value(0)}, {"Identifier", fnd::Value(kAllSongs)}};
        } else if (root->itemIdentifier()) {
            saved = fnd::Dictionary{{"CollectionType", fnd::Value(static_cast<int64_t>(rawValue(*sourceType)))},
                                    {"Identifier", fnd::Value(*root->itemIdentifier())}};
        }
    } else if (item) {
        // A RadioCollection is saved with the radio source type, another library item with type 0.
        const bool collection = static_cast<bool>(std::dynamic_pointer_cast<RadioCollection>(item));
        saved = fnd::Dictionary{
            {"CollectionType", fnd::Value(collection ? static_cast<int64_t>(rawValue(*sourceType)) : int64_t{0})},
            {"Identifier", fnd::Value(item->identifier())}};
    }
    if (saved) {
        OVDefaults::sharedDefaults()->setSelectedCollectionItem(*saved);
    }
}

// ---- Explore.

void OVRadioBrowserRootColumn::expandItem(const OVBrowserRootNodeRef& node) {
    if (!outlineView || !node || node->childNodes.empty() || outlineView->rowForItem(node) < 0) {
        return;
    }
    // showItems gives Explore's children none of their own, so their number is also the number of
    // rows that come or go.
    const auto count = static_cast<int64_t>(node->childNodes.size());
    auto browser = std::dynamic_pointer_cast<OVMusicBrowser>(delegate.lock());
    auto client = browser ? browser->client() : nullptr;
    const int row = outlineView->rowForItem(node);
    // The cell can be fetched before the change, since the node's own row stays put while rows
    // come and go below it.
    auto* cell = dynamic_cast<OVBrowserRootCellView*>(outlineView->viewAtColumn(0, row, false));
    if (outlineView->isItemExpanded(node)) {
        // Only a selection that is about to be hidden goes; one elsewhere in the section stays on its entry.
        if (selectedNode_ && selectedNode_ != node && isUnderExplore(selectedNode_) && node == exploreNode_) {
            // Done before collapseItem, because setState finds the cell through the entry's row,
            // which is gone once Explore is closed.
            deselectAll();
            selectedIndices.removeAll();
            if (auto columnDelegate = delegate.lock()) {
                // The columns to the right show the contents of the entry being hidden, so they
                // close with it.
                columnDelegate->closeColumnsAfterRoot();
            }
        }
        outlineView->collapseItem(node);
        if (cell && cell->childExpandButton) {
            cell->childExpandButton->setImage(ui::Image::named(kExploreDropdownImage));
        }
        // An entry below Explore moves up: with 4 children gone, row 9 becomes row 5.
        syncSelectedRow();
        if (client) {
            client->didRemoveRows(count, *this);
        }
        return;
    }
    outlineView->expandItem(node);
    if (cell && cell->childExpandButton) {
        cell->childExpandButton->setImage(ui::Image::named(kExploreExpandImage));
    }
    syncSelectedRow();
    if (client) {
        client->didInsertRows(count, *this);
    }
}

// ---- Restoring a saved selection.

OVBrowserRootNodeRef OVRadioBrowserRootColumn::findEntry(const std::string& identifier) const {
    if (rootNodes.empty()) {
        return nullptr;
    }
    auto matches = [&identifier](const OVBrowserRootNodeRef& node) {
        if (auto root = rootItemOf(node)) {
            // An entry without an identifier compares unequal to every string, so it is not
            // matched.
            return root->itemIdentifier() == identifier;
        }
        return node->representedObject && node->representedObject->identifier() == identifier;
    };
    // Only the first top row is searched, its direct children before Explore's, so an entry there
    // wins over a collection with the same identifier.
    for (const OVBrowserRootNodeRef& child : rootNodes.front()->childNodes) {
        if (matches(child)) {
            return child;
        }
    }
    if (exploreNode_) {
        for (const OVBrowserRootNodeRef& child : exploreNode_->childNodes) {
            if (matches(child)) {
                return child;
            }
        }
    }
    return nullptr;
}

void OVRadioBrowserRootColumn::selectEntry(const std::string& identifier) {
    if (!outlineView || rootNodes.empty()) {
        return;
    }
    const OVBrowserRootNodeRef& first = rootNodes.front();
    OVBrowserRootNodeRef target;
    if (first->childNodes.empty()) {
        // The section is one entry (the sign-in entry while signed out).
        target = first;
    } else {
        target = findEntry(identifier);
        if (!target) {
            // An identifier that is no longer listed falls back to the first entry under the
            // title.
            target = first->childNodes.front();
        }
    }
    // A saved collection under a closed Explore shows it first.
    if (exploreNode_ && target != exploreNode_ && isUnderExplore(target) &&
        !outlineView->isItemExpanded(exploreNode_)) {
        // This has to come before rowForItem below, which finds no row for a collection while
        // Explore is closed. Going through expandItem also changes the button's picture and tells
        // the client of the new rows.
        expandItem(exploreNode_);
    }
    const int row = outlineView->rowForItem(target);
    if (row < 0) {
        return;
    }
    const int previous = outlineView->selectedRow();
    // Both values are read before the outline is changed: a notice from that change may run
    // handleSelection and set selectedNode_ to the target, and read afterwards they would have the
    // entry handled twice.
    const bool alreadySelected = selectedNode_ == target;
    outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
    // The same row again posts no change, and a change that keeps the selected entry is only followed: either way
    // the entry is handled here instead.
    if (row == previous || alreadySelected) {
        handleSelection();
    }
}
