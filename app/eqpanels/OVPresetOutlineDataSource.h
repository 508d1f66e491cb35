#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "app/eqpanels/OVExportCellDelegate.h"
#include "app/eqpanels/OVImportPresetsDelegate.h"
#include "app/eqpanels/OVPresetExportCellDelegate.h"
#include "app/eqpanels/OVPresetListFilter.h"
#include "app/eqpanels/OVPresetNode.h"

#include "platform/ui/Action.h"
#include "platform/ui/OutlineView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVEQPreset;
class OVEqualizerVM;

// The preset outline's tree and its answers to the outline: which nodes exist for the filter and the mode, which
// view each row gets and how it is filled, heights, group rows, what can be selected (no disclosure, no collapsing).
// The outline controller owns one (or derives from it), keeps its fields as its own, and hands the outline to it as
// data source and delegate; selection changes go back through `selectionDidChange`. Modes: select (neither flag),
// edit, export; edit wins when both flags are set, and the tree is then built with both in effect (export node and
// the edited factory list). Main thread only.
class OVPresetOutlineDataSource : public ui::OutlineViewDataSource, public ui::OutlineViewDelegate {
public:
    using Item = ui::OutlineViewDataSource::Item;
    using Notification = ui::OutlineViewDelegate::Notification;

    static constexpr const char* kFactoryGroupTitle = "Orvo Presets";
    static constexpr const char* kUserGroupTitle = "My Presets";
    static constexpr const char* kImportedGroupTitle = "Imported presets";
    static constexpr const char* kExportActionTitle = "Export Action";
    static constexpr const char* kImportRowTitle = "Orvo 2 Presets";
    static constexpr const char* kImportRowImageName = "ImportPresets";
    static constexpr const char* kSelectRowIdentifier = "ChildNode";
    static constexpr const char* kDefaultImageName = "custom_preset";
    static constexpr double kRowHeight = 28.0;
    static constexpr double kHiddenHeaderHeight = 0.001;
    static constexpr double kExportNodeHeight = 52.0;
    static constexpr double kEmptyExportNodeHeight = 183.0;

    // The view a row gets, by the node and the mode.
    enum class CellKind {
        exportNode, // OVExportCell
        group,      // OVGroupRowView
        importRow,  // OVImportPresetsTableCellView
        edit,       // OVPresetEditTableCellView
        exportRow,  // OVPresetExportCell
        select,     // OVCustomTableCellView
    };

    // The edit rows' buttons send these to `target` (the outline controller's selectors).
    struct EditCellActions {
        ui::ActionTarget* target = nullptr;
        ui::Action applyAction;
        ui::Action cancelAction;
        ui::Action resetAction;
        ui::Action deleteAction;
    };

    explicit OVPresetOutlineDataSource(OVEffectsPanelsServices services = {});
    ~OVPresetOutlineDataSource() override;

    // The controller's fields the tree reads.
    std::shared_ptr<OVEqualizerVM> equalizerVM;
    OVPresetListFilter presetListFilter = OVPresetListFilter::all;
    bool isEditMode = false;
    bool isExportMode = false;
    bool isStatusMenu = false;
    // Imported rows are drawn transparent while it is set (the import reveal fades them in).
    bool animate = false;
    bool allowOrvoPresetImport = false;
    // In marking order.
    std::vector<std::string> presetIdentifiersForExport;
    // The top-level nodes; none before the first build.
    std::optional<std::vector<std::shared_ptr<OVPresetNode>>> parentNodes;

    // Who the rows report to; all weak.
    std::weak_ptr<OVExportCellDelegate> exportCellDelegate;
    std::weak_ptr<OVPresetExportCellDelegate> presetExportCellDelegate;
    std::weak_ptr<OVImportPresetsDelegate> importPresetsDelegate;
    EditCellActions editCellActions;
    // The outline's selection changed.
    std::function<void(const Notification&)> selectionDidChange;
    // Whether the earlier edition left presets to import; empty: a new OVOrvo3DPresetGenerator is asked.
    std::function<bool()> hasEarlierEditionPresets;

    // Building the tree (nodes only: the caller reloads the outline, see reloadAndExpand).
    void rebuildPresetNodes();
    void reloadAllPresetNodes();
    void reloadUserPresetNodes();
    void reloadFavoritePresetNodes();
    // The outline shows the tree anew with every group expanded.
    void reloadAndExpand(ui::OutlineView& outlineView);

    bool isEditingOrExporting() const { return isEditMode || isExportMode; }
    // Filter all, select mode, "DidShowImportPresets" 1, earlier-edition presets found, import allowed.
    bool showsImportRow() const;
    // The imported groups are shown: only once "DidShowImportPresets" is 0 in select mode.
    bool showsImportedPresets() const;

    // The preset behind a row, from the list of its group for the filter; the factory list is the edited one when
    // `editedFactoryList`. None for an index outside the list, an import row, a group or the export node.
    std::shared_ptr<OVEQPreset> presetForNode(const OVPresetNode& node, bool editedFactoryList) const;
    // ... with the list the current mode shows.
    std::shared_ptr<OVEQPreset> presetForNode(const OVPresetNode& node) const;
    // The identifier a mark stores: the edited factory list for factory rows, whatever the mode.
    std::optional<std::string> presetIdentifierForNode(const OVPresetNode& node) const;
    // The number of presets the filter lists for marking.
    int64_t exportablePresetCount() const;
    // The tag an edit row's buttons carry: the node's own tag for factory and user rows, after the U user
    // presets for imported ones.
    int64_t editButtonTagForNode(const OVPresetNode& node) const;

    CellKind cellKindForNode(const OVPresetNode& node) const;
    static const char* identifierForCellKind(CellKind kind);
    // The laid-out cell of each kind under its identifier (the outline's interface file calls it).
    static void registerCellFactories(ui::OutlineView& outlineView);
    static std::shared_ptr<OVPresetNode> nodeForItem(const Item& item);
    static std::shared_ptr<OVPresetNode> nodeAtRow(ui::OutlineView& outlineView, int row);
    // The localised text of a key.
    static std::string localized(const std::string& key);

    int outlineViewNumberOfChildrenOfItem(ui::OutlineView& outlineView, const Item& item) override;
    Item outlineViewChild(ui::OutlineView& outlineView, int index, const Item& item) override;
    bool outlineViewIsItemExpandable(ui::OutlineView& outlineView, const Item& item) override;
    bool outlineViewIsGroupItem(ui::OutlineView& outlineView, const Item& item) override;
    bool outlineViewShouldSelectItem(ui::OutlineView& outlineView, const Item& item) override;
    std::optional<double> outlineViewHeightOfRowByItem(ui::OutlineView& outlineView, const Item& item) override;
    std::shared_ptr<ui::TableRowView> outlineViewRowViewForItem(ui::OutlineView& outlineView,
                                                                const Item& item) override;
    std::shared_ptr<ui::View> outlineViewViewForTableColumn(ui::OutlineView& outlineView, ui::TableColumn* column,
                                                            const Item& item) override;
    bool outlineViewShouldShowOutlineCellForItem(ui::OutlineView& outlineView, const Item& item) override;
    bool outlineViewShouldCollapseItem(ui::OutlineView& outlineView, const Item& item) override;
    void outlineViewSelectionDidChange(const Notification& notification) override;

private:
    struct Counts;
    Counts listedCounts() const;
    int64_t didShowImportPresets() const;
    std::shared_ptr<OVEQPreset> activePreset() const;
    std::shared_ptr<OVPresetNode> makeGroup(const char* title, OVEQPresetType type) const;
    void appendRows(OVPresetNode& group, int64_t count, OVEQPresetType type) const;
    void configureGroupRow(ui::View& view, const OVPresetNode& node) const;
    void configureImportRow(ui::View& view) const;
    void configureExportNode(ui::View& view) const;
    void configureSelectRow(ui::View& view, OVPresetNode& node) const;
    void configureExportRow(ui::View& view, const OVPresetNode& node) const;
    void configureEditRow(ui::View& view, const OVPresetNode& node) const;

    OVEffectsPanelsServices services_;
};
