#pragma once

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVCustomOutlineDelegate.h"
#include "app/browser/OVMusicLibraryColumn.h"
#include "app/browser/OVOutlineView.h"
#include "app/controls/OVResponderChainViewDelegate.h"
#include "app/media/OVMusicDataStoreType.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/OutlineViewDataSource.h"
#include "platform/ui/OutlineViewDelegate.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ui {
class Button;
class View;
} // namespace ui

// The browser's left column: one outline with a section per source, each section served by that source's root
// column. It is the outline's data source and delegate and passes each row's question on to the row's section; it
// keeps one section's selection alive at a time, hands context menus to the section under the pointer and every
// key press to every section, and passes drops on leaves to their section. Make it with make(): it loads its
// interface "OVOutlineColumn". Main thread only.
class OVBrowserSourceColumn : public OVMusicLibraryColumn,
                              public ui::OutlineViewDataSource,
                              public ui::OutlineViewDelegate,
                              public OVCustomOutlineDelegate,
                              public OVResponderChainViewDelegate,
                              public std::enable_shared_from_this<OVBrowserSourceColumn> {
public:
    static constexpr const char* kNibName = "OVOutlineColumn";
    static constexpr const char* kFilenamesType = "NSFilenamesPboardType";
    static constexpr const char* kCustomType = "CustomType";
    static constexpr const char* kITunesCustomType = "iTunesCustomType";
    static constexpr double kBottomInset = 90.0;

    using Item = std::shared_ptr<void>;
    using Notification = fnd::NotificationCenter::Notification;

    static std::shared_ptr<OVBrowserSourceColumn> make();
    // Registers the interface "OVOutlineColumn" (once per process).
    static void registerNib();

    OVBrowserSourceColumn() = default;
    ~OVBrowserSourceColumn() override;

    // Outlets (the interface fills them).
    std::shared_ptr<ui::View> contentView;
    std::weak_ptr<OVOutlineView> outlineView;

    // The sections in outline order, and each source's section; set by the controller.
    std::vector<std::shared_ptr<OVBrowserRootColumn>> rootColumns;
    std::map<OVMusicDataStoreType, std::shared_ptr<OVBrowserRootColumn>> rootColumnHash;

    void configureOutline();
    void awakeFromNib();
    // Every section drops its selection, forgets its rows and its browser closes the columns right of the root.
    void clearSelection();
    // The source of the selected row's node; none when nothing is selected.
    std::optional<OVMusicDataStoreType> selectedSourceType() const;
    // The close button: the router closes the browser.
    void closeLibrary(ui::Button* sender);
    // The section that answers for a node (by its source type), or nullptr.
    std::shared_ptr<OVBrowserRootColumn> rootColumnFor(const OVBrowserRootNodeRef& node) const;

    // ---- The column.
    ui::View* focusView() override;
    void unload() override;

    // ---- The top view's click.
    void responderChainViewClicked(bool clicked) override;

    // ---- The outline's own delegate calls.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event) override;
    bool keyDown(const ui::Event& event) override;

    // ---- The outline's data source.
    int outlineViewNumberOfChildrenOfItem(ui::OutlineView& outline, const Item& item) override;
    Item outlineViewChild(ui::OutlineView& outline, int index, const Item& item) override;
    bool outlineViewIsItemExpandable(ui::OutlineView& outline, const Item& item) override;
    ui::DragOperation outlineViewValidateDrop(ui::OutlineView& outline, ui::DraggingInfo& info, const Item& item,
                                              int childIndex) override;
    bool outlineViewAcceptDrop(ui::OutlineView& outline, ui::DraggingInfo& info, const Item& item,
                               int childIndex) override;

    // ---- The outline's delegate.
    std::shared_ptr<ui::View> outlineViewViewForTableColumn(ui::OutlineView& outline, ui::TableColumn* column,
                                                            const Item& item) override;
    std::shared_ptr<ui::TableRowView> outlineViewRowViewForItem(ui::OutlineView& outline, const Item& item) override;
    std::optional<double> outlineViewHeightOfRowByItem(ui::OutlineView& outline, const Item& item) override;
    bool outlineViewIsGroupItem(ui::OutlineView& outline, const Item& item) override;
    bool outlineViewShouldSelectItem(ui::OutlineView& outline, const Item& item) override;
    bool outlineViewShouldCollapseItem(ui::OutlineView&, const Item&) override { return true; }
    bool outlineViewShouldShowOutlineCellForItem(ui::OutlineView&, const Item&) override { return true; }
    void outlineViewSelectionDidChange(const Notification& notification) override;

private:
    std::shared_ptr<OVOutlineView> outline() const { return outlineView.lock(); }
    // The index of the first row of a section: the root nodes of the sections before it.
    int64_t rootNodesBefore(const OVBrowserRootColumn& column) const;
};
