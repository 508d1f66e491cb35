#pragma once

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicLibraryVM.h"
#include "app/media/OVDataStoreItem.h"
#include "app/media/OVMusicDataStoreType.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace browser::test {

// A listed item known by its identifier alone.
class NamedItem : public OVDataStoreItem {
public:
    explicit NamedItem(std::string identifier) : identifier_(std::move(identifier)) {}
    static std::shared_ptr<NamedItem> make(std::string identifier) {
        return std::make_shared<NamedItem>(std::move(identifier));
    }
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return identifier_; }
    bool isCollection() const override { return true; }

private:
    std::string identifier_;
};

// A view model that records what the browser asks of it.
class RecordingVM : public OVMusicLibraryVM {
public:
    void loadRootItems() override { calls.push_back("loadRootItems"); }
    void reset() override { calls.push_back("reset"); }
    void loadChildren(const OVLibraryItem& parent) override {
        calls.push_back("loadChildren " + (parent ? parent->identifier() : std::string("-")));
    }
    void selectItem(const OVLibraryItem& item) override {
        calls.push_back("selectItem " + (item ? item->identifier() : std::string("-")));
    }
    bool showsEmptyPlaceholder() override { return placeholder; }

    bool placeholder = false;
    std::vector<std::string> calls;
};

// A section whose root nodes are built from a list of child counts (0: a leaf), all of one source; it remembers
// what reached it and answers menus with its own name.
class FakeRootColumn : public OVBrowserRootColumn {
public:
    FakeRootColumn(OVMusicDataStoreType type, std::string name, const std::vector<int>& childCounts);

    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event) override;
    void deselectAll() override { calls.push_back("deselectAll"); }
    void selectionDidChange(const fnd::NotificationCenter::Notification& notification) override;
    bool keyDown(const ui::Event& /*event*/) override {
        calls.push_back("keyDown");
        return false;
    }
    void showItems(const OVLibraryItems& items) override { shown = items; }
    void shiftSelectionDown(int64_t count) override { shiftSelectedIndices(count); }
    void shiftSelectionUp(int64_t count) override { shiftSelectedIndices(-count); }
    void didRemoveRows(const ui::IndexSet& rows) override { removedRows = rows; }
    // Drops on a leaf are taken as copies; the child index the section was given is kept.
    ui::DragOperation validateDrop(ui::DraggingInfo& /*info*/, ui::OutlineView& /*outline*/,
                                   const OVBrowserRootNodeRef& /*item*/, int /*childIndex*/) override {
        calls.push_back("validateDrop");
        return ui::kDragOperationCopy;
    }
    bool acceptDrop(ui::DraggingInfo& /*info*/, ui::OutlineView& /*outline*/, const OVBrowserRootNodeRef& /*item*/,
                    int childIndex) override {
        droppedAt = childIndex;
        return true;
    }
    // A root cell named after the node ("RootNode" for a node with children, else "ChildNode").
    std::shared_ptr<ui::View> viewForItem(ui::TableColumn* column, const OVBrowserRootNodeRef& item) override;

    std::string name;
    std::vector<std::string> calls;
    OVLibraryItems shown;
    ui::IndexSet removedRows;
    int droppedAt = -100;
};

// A contents column with a view of its own, filed by its parent's identifier.
class FakeListColumn : public OVMusicLibraryColumn {
public:
    explicit FakeListColumn(float width);
    std::shared_ptr<ui::View> containerView() override { return view; }
    void showItems(const OVLibraryItems& items) override { shown = items; }
    void selectItem(const OVLibraryItems& /*items*/, const OVLibraryItem& item) override { revealed.push_back(item); }
    void unload() override { ++unloads; }

    std::shared_ptr<ui::View> view;
    OVLibraryItems shown;
    OVLibraryItems revealed;
    int unloads = 0;
};

// A browser of one source: its root column is a FakeRootColumn, its contents columns FakeListColumns keyed by the
// item's identifier; it records the entries it is asked to select.
class FakeBrowser : public OVMusicBrowser {
public:
    FakeBrowser(OVMusicDataStoreType type, std::vector<int> rootChildCounts, std::string name = "fake");

    OVMusicDataStoreType sourceType() const override { return type_; }
    std::shared_ptr<OVMusicLibraryVM> makeLibraryVM() override { return std::make_shared<RecordingVM>(); }
    Column makeRootColumn() override;
    Column makeColumn(const OVLibraryItem& item) override;
    std::optional<std::string> columnKey(const OVLibraryItem& item) override;
    void selectRoot(const std::string& identifier, const OVLibraryItem& item) override;
    bool canReuseColumn(OVMusicLibraryColumn& /*column*/, const OVLibraryItem& /*item*/) override { return reuse; }

    RecordingVM& vm() { return static_cast<RecordingVM&>(*libraryVM()); }
    std::shared_ptr<FakeRootColumn> root() const { return root_; }

    bool reuse = true;
    float listWidth = 300;
    std::vector<std::string> selectedRoots;

private:
    OVMusicDataStoreType type_;
    std::vector<int> rootChildCounts_;
    std::string name_;
    std::shared_ptr<FakeRootColumn> root_;
};

} // namespace browser::test
