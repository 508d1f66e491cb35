/*
 * Turns places in a section's tree of nodes into rows of the shared outline, and picks a new
 * selection after a removal. expandNode, rowCount and rectOfNode recurse through childNodes, so
 * the tree must hold no cycles and no null children. removeChildNodes takes its row numbers from
 * firstRowOfSection, which uses rowCount for the roots above the parent. rowCount reads the tree
 * and not the outline, so those numbers fit only while the counted roots are fully open.
 */
#include "app/browser/OVBrowserRootColumn.h"

#include <algorithm>
#include <vector>

namespace {

// The cast is unchecked: each item in the outline must be an OVBrowserRootNode. A null item stays
// null.
OVBrowserRootNodeRef nodeOf(const ui::OutlineView::Item& item) {
    return std::static_pointer_cast<OVBrowserRootNode>(item);
}

} // namespace

void OVBrowserRootColumn::unload() {
    outlineView.reset();
    rootNodes.clear();
}

ui::View* OVBrowserRootColumn::focusView() { return outlineView.get(); }

bool OVBrowserRootColumn::expandsWithParent(const OVBrowserRootNode& child) {
    switch (child.sourceType.value_or(OVMusicDataStoreType::OVMusicDataStoreTypeLocal)) {
    case OVMusicDataStoreType::OVMusicDataStoreTypeITunes:
        // Music-library folders and playlists that hold others stay closed.
        return child.childNodes.empty();
    case OVMusicDataStoreType::OVMusicDataStoreTypeRadio:
        // The radio section decides which of its entries open.
        return false;
    default:
        return true;
    }
}

void OVBrowserRootColumn::expandNode(const OVBrowserRootNodeRef& node) {
    if (!outlineView || !node) {
        return;
    }
    // The parent opens first, as its children have no rows until it does.
    outlineView->expandItem(node);
    for (const OVBrowserRootNodeRef& child : node->childNodes) {
        // A child without a source opens without expandsWithParent being asked, so an override
        // can't hold it back. Where a child stays closed the descent ends, and nothing below it is
        // opened either.
        if (!child->sourceType || expandsWithParent(*child)) {
            expandNode(child);
        }
    }
}

int64_t OVBrowserRootColumn::rowCount(const OVBrowserRootNodeRef& node, const OVBrowserRootNodeRef& target) {
    if (!node) {
        return 0;
    }
    if (target && node == target) {
        return 0;
    }
    if (node->childNodes.empty()) {
        return 1;
    }
    int64_t total = 1;
    for (const OVBrowserRootNodeRef& child : node->childNodes) {
        // The target's own row is counted. If the first child has two leaves and the second is the
        // target, the result is 1 + 3 + 1 = 5.
        if (target && child == target) {
            return total + 1;
        }
        total += rowCount(child, target);
    }
    return total;
}

OVBrowserRootNodeRef OVBrowserRootColumn::child(int64_t index, const OVBrowserRootNodeRef& item) {
    const std::vector<OVBrowserRootNodeRef>& children = item ? item->childNodes : rootNodes;
    // The index is tested while still signed; a negative one would turn into a huge size_t.
    if (index < 0 || index >= static_cast<int64_t>(children.size())) {
        return nullptr;
    }
    return children[static_cast<size_t>(index)];
}

bool OVBrowserRootColumn::shouldSelectItem(const OVBrowserRootNodeRef& item) {
    return item && item->childNodes.empty();
}

ui::Rect OVBrowserRootColumn::rectOfNode(const OVBrowserRootNodeRef& node) {
    if (!outlineView || !node) {
        return {};
    }
    ui::Rect rect;
    // Tells whether rect holds a real row yet, so that the empty starting rect is never united
    // with a child's.
    bool any = false;
    const int row = outlineView->rowForItem(node);
    if (row >= 0) {
        rect = outlineView->rectOfRow(row);
        any = true;
    }
    for (const OVBrowserRootNodeRef& child : node->childNodes) {
        const ui::Rect childRect = rectOfNode(child);
        if (childRect.size.width <= 0 && childRect.size.height <= 0) {
            continue;
        }
        rect = any ? rect.unionWith(childRect) : childRect;
        any = true;
    }
    return rect;
}

int64_t OVBrowserRootColumn::firstRowOfSection(const OVBrowserRootNodeRef& parent) {
    // Sections are told apart by raw source value; -1 stands for a node without a source.
    const int raw = parent && parent->sourceType ? rawValue(*parent->sourceType) : -1;
    int64_t count = 0;
    if (outlineView) {
        for (int row = 0; row < outlineView->numberOfRows(); ++row) {
            OVBrowserRootNodeRef node = nodeOf(outlineView->itemAtRow(row));
            if (!node) {
                continue;
            }
            // The first row with the same source ends the count, which leaves the number of rows
            // above the section.
            if ((node->sourceType ? rawValue(*node->sourceType) : -1) == raw) {
                break;
            }
            ++count;
        }
    }
    if (parent) {
        for (const OVBrowserRootNodeRef& root : rootNodes) {
            if (root == parent) {
                break;
            }
            count += rowCount(root, parent);
        }
    }
    // The extra one steps over the parent's own row to its first child. With 4 rows above the
    // section and one earlier root holding two leaves, the parent is at row 4 + 3 = 7 and the
    // result is 8.
    return count + 1;
}

void OVBrowserRootColumn::removeChildNodes(const ui::IndexSet& indexes, const OVBrowserRootNodeRef& parent) {
    const int64_t first = firstRowOfSection(parent);
    ui::IndexSet rows;
    for (size_t index : indexes) {
        // Each child is taken to fill one row: with first at 5, indexes 1 and 2 become rows 6 and
        // 7.
        rows.add(index + static_cast<size_t>(first));
    }
    if (parent) {
        const std::vector<size_t> doomed = indexes.toVector();
        // Erasing from the highest index down keeps the lower ones valid.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            if (*it < parent->childNodes.size()) {
                parent->childNodes.erase(parent->childNodes.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    }
    // Called even without an outline, and before the outline is told to remove its rows.
    didRemoveRows(rows);
    if (!outlineView) {
        return;
    }
    outlineView->removeItemsAtIndexes(indexes, parent, ui::TableView::kAnimationEffectFade);
    if (rows.isEmpty()) {
        return;
    }
    const int64_t lowest = static_cast<int64_t>(rows.firstIndex());
    const int64_t rowTotal = outlineView->numberOfRows();
    int64_t next = -1;
    // The rows are gone by now, so whatever followed them has moved up to lowest. It is selected
    // if it belongs to this source; otherwise the row above is, unless that is row 0.
    if (lowest < rowTotal) {
        OVBrowserRootNodeRef node = nodeOf(outlineView->itemAtRow(static_cast<int>(lowest)));
        if (node && node->sourceType == sourceType) {
            next = lowest;
        } else if (lowest - 1 >= 1) {
            next = lowest - 1;
        }
    } else {
        // The removed rows were the last in the outline. With first at 5, losing row 7 selects row
        // 6; losing an only child at row 5 selects row 3, which skips the parent at row 4.
        next = lowest == first ? first - 2 : lowest - 1;
    }
    if (next >= 0 && next < rowTotal) {
        outlineView->selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(next)), false);
    }
}

void OVBrowserRootColumn::shiftSelectedIndices(int64_t delta) {
    ui::IndexSet shifted;
    for (size_t index : selectedIndices) {
        // The sum is signed so that a row moved above the top can be seen and dropped: rows 1 and
        // 4 moved by -2 leave only row 2.
        const int64_t moved = static_cast<int64_t>(index) + delta;
        if (moved >= 0) {
            shifted.add(static_cast<size_t>(moved));
        }
    }
    selectedIndices = shifted;
}
