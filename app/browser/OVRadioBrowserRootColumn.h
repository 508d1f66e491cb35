#pragma once

#include "app/browser/OVBrowserRootCells.h"
#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVRadioBrowserRootNode.h"
#include "app/controls/OVRowViewState.h"

#include "platform/ui/Color.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The radio section of the source outline: the section's title, the fixed radio entries under it (Explore among
// them) and the catalogue's collections under Explore, which starts closed after every rebuild. Selecting an entry
// opens its children in the radio browser and is remembered under "ASelectedCollectionIdentifier" ({3, identifier};
// {0, "All Songs"} while radio is not available). Signed out, the section is the one sign-in entry "Radio", which
// is never selected: the browser refuses it and starts the sign-in.
//
// The selection is one node, not a row: rows move as Explore opens and closes, the row set the source column reads
// (selectedIndices) is worked out from the node. Make it with std::make_shared. Main thread only.
class OVRadioBrowserRootColumn : public OVBrowserRootColumn,
                                 public std::enable_shared_from_this<OVRadioBrowserRootColumn> {
public:
    static constexpr const char* kRootCellIdentifier = OVBrowserRootCells::kRootIdentifier;
    static constexpr const char* kChildCellIdentifier = OVBrowserRootCells::kChildIdentifier;
    static constexpr const char* kExploreCellIdentifier = OVBrowserRootCells::kFolderIdentifier;
    static constexpr const char* kExploreChildCellIdentifier = OVBrowserRootCells::kFolderChildIdentifier;
    static constexpr const char* kRadioImage = "Radio";
    static constexpr const char* kExploreExpandImage = "Explore_Expand";
    static constexpr const char* kExploreDropdownImage = "Explore_Dropdown";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr ui::Color kHeaderTextColor = OVBrowserRootCells::kTitleTextColor;
    static constexpr ui::Color kChildTextColor = OVBrowserRootCells::kEntryTextColor;
    static constexpr ui::Color kSelectedTextColor = OVBrowserRootCells::kSelectedTextColor;

    OVRadioBrowserRootColumn();
    ~OVRadioBrowserRootColumn() override;

    // Whether radio is available (a signed-in account); empty: shouldEnableRadioService.
    std::function<bool()> isRadioServiceEnabled;

    // The Explore entry's node, or nullptr.
    const OVBrowserRootNodeRef& exploreNode() const { return exploreNode_; }
    // The selected entry's node, or nullptr.
    const OVBrowserRootNodeRef& selectedNode() const { return selectedNode_; }
    // Whether the node is Explore's or lies under it.
    bool isUnderExplore(const OVBrowserRootNodeRef& node) const;

    // ---- Overrides of the column.
    // Builds the section anew from the view model's root list; Explore starts closed.
    void showItems(const OVLibraryItems& items) override;
    // The radio section is first in the outline: rows above it never change; the selected row follows its node.
    void shiftSelectionDown(int64_t /*count*/) override { syncSelectedRow(); }
    void shiftSelectionUp(int64_t /*count*/) override { syncSelectedRow(); }
    void unload() override;

    // ---- The section's operations.
    // The selected entry's cell looks normal again and the section forgets it (the source column empties the rows).
    void deselectAll() override;
    bool shouldSelectItem(const OVBrowserRootNodeRef& item) override;
    std::shared_ptr<ui::View> viewForItem(ui::TableColumn* column, const OVBrowserRootNodeRef& item) override;
    void selectionDidChange(const fnd::NotificationCenter::Notification& notification) override;
    // Explore's button: opens or closes Explore. Closing it drops the selection (and the columns right of the
    // section) only when the selected entry lies under Explore.
    void expandItem(const OVBrowserRootNodeRef& node) override;

    // The outline's selected row became this section's selection: the browser opens its children and it is saved.
    void handleSelection();
    // Restores a saved selection: the entry with the identifier among the section's entries and Explore's
    // collections (opening Explore when it lies there); else the section's first entry.
    void selectEntry(const std::string& identifier);

private:
    bool radioAvailable() const;
    // The node whose entry (root item or store item) has the identifier, searched through the first title's tree.
    OVBrowserRootNodeRef findEntry(const std::string& identifier) const;
    void setState(const OVBrowserRootNodeRef& node, OVRowViewState state);
    // selectedIndices becomes the selected node's row (empty while it is not shown).
    void syncSelectedRow();
    void saveSelection(const OVLibraryItem& item);

    OVBrowserRootNodeRef exploreNode_;
    OVBrowserRootNodeRef selectedNode_;
};
