/*
 * Supplies browser tests with a root column holding real nodes, bare list columns, and a browser
 * that hands both out. The browser makes itself the delegate of the columns it builds and keeps
 * the latest root column for the test to look at. What arrives is noted in plain fields, which a
 * test reads after driving the browser.
 */
#include "app/browser/testsupport/FakeBrowser.h"

#include "app/browser/OVBrowserRootCellView.h"

#include "platform/ui/TextField.h"

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace browser::test {

// Counts {2, 0} with the name "fake" give "fake0" holding "fake0.0" and "fake0.1", then a
// childless "fake1". Node names come from the member, since columnName has already been moved
// from.
FakeRootColumn::FakeRootColumn(OVMusicDataStoreType type, std::string columnName, const std::vector<int>& childCounts)
    : name(std::move(columnName)) {
    sourceType = type;
    int serial = 0;
    for (int count : childCounts) {
        auto root = std::make_shared<OVBrowserRootNode>();
        root->sourceType = type;
        root->name = name + std::to_string(serial++);
        for (int child = 0; child < count; ++child) {
            auto leaf = std::make_shared<OVBrowserRootNode>();
            leaf->sourceType = type;
            leaf->name = *root->name + "." + std::to_string(child);
            OVBrowserRootNode::addChild(root, leaf);
        }
        rootNodes.push_back(root);
    }
}

std::shared_ptr<ui::Menu> FakeRootColumn::menuForEvent(const ui::Event& /*event*/) {
    return std::make_shared<ui::Menu>(name);
}

void FakeRootColumn::selectionDidChange(const fnd::NotificationCenter::Notification& /*notification*/) {
    calls.push_back("selectionDidChange");
    // Without an outline view the recorded selection becomes empty instead of keeping its old
    // value.
    selectedIndices = outlineView ? outlineView->selectedRowIndexes() : ui::IndexSet();
}

std::shared_ptr<ui::View> FakeRootColumn::viewForItem(ui::TableColumn* /*column*/, const OVBrowserRootNodeRef& item) {
    if (!item) {
        return nullptr;
    }
    auto cell = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, 216, kRowHeight});
    auto field = ui::TextField::labelWithString(item->name.value_or(""));
    field->setFrame({20, 5, 190, 20});
    cell->setTextField(field);
    cell->addSubview(field);
    // Having children decides the style, not depth, so a root built from count 0 is drawn as a
    // child node.
    cell->setIdentifier(item->childNodes.empty() ? OVBrowserRootCellView::kChildNodeIdentifier
                                                 : OVBrowserRootCellView::kRootNodeIdentifier);
    cell->textFontSize = item->childNodes.empty() ? 14 : 12;
    // Called by hand because the cell is built in code, and last so the text field, identifier and
    // font size are already set.
    cell->awakeFromNib();
    return cell;
}

FakeListColumn::FakeListColumn(float width) : view(std::make_shared<ui::View>(ui::Rect{0, 0, width, 500})) {
    columnWidth = width;
    maxColumnWidth = width;
}

FakeBrowser::FakeBrowser(OVMusicDataStoreType type, std::vector<int> rootChildCounts, std::string name)
    : type_(type), rootChildCounts_(std::move(rootChildCounts)), name_(std::move(name)) {}

OVMusicBrowser::Column FakeBrowser::makeRootColumn() {
    root_ = std::make_shared<FakeRootColumn>(type_, name_, rootChildCounts_);
    // The weak reference is empty unless a shared_ptr owns the browser, so create it with
    // make_shared.
    root_->delegate = weak_from_this();
    return root_;
}

OVMusicBrowser::Column FakeBrowser::makeColumn(const OVLibraryItem& item) {
    // listWidth is read here, so a later change affects only columns made afterwards.
    auto column = std::make_shared<FakeListColumn>(listWidth);
    column->parent = item;
    column->delegate = weak_from_this();
    return column;
}

std::optional<std::string> FakeBrowser::columnKey(const OVLibraryItem& item) {
    return item ? std::optional<std::string>(item->identifier()) : std::nullopt;
}

void FakeBrowser::selectRoot(const std::string& identifier, const OVLibraryItem& item) {
    // Identifier "a" with item "b" is recorded as "a reveal b", and with no item as "a".
    selectedRoots.push_back(identifier + (item ? " reveal " + item->identifier() : std::string()));
}

} // namespace browser::test
