#pragma once

#include "app/volumeviews/OVOtherAppsNode.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/OutlineViewDataSource.h"
#include "platform/ui/OutlineViewDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OVAudioClientList;
class OVOtherAppsTableCellView;
class OVOtherAppsVolumeVM;

namespace ui {
class Button;
class OutlineView;
class Slider;
class View;
} // namespace ui

// The per-application volume list that other panels embed: one flat column of rows, one per client of the view
// model's list in its order (groups, then applications), each with its name, a volume slider from 0 to 100, the
// volume in whole percent and a mute button. A plain object that owns the nib "OVAppListView" and serves its outline.
// Every slider move and mute press goes straight to the director's per-application controller and reloads only its
// own row. While per-application volume is off every row can only be looked at. Main thread only.
class OVAppListViewController : public ui::ActionTarget,
                                public ui::OutlineViewDataSource,
                                public ui::OutlineViewDelegate {
public:
    using Item = ui::OutlineViewDataSource::Item;

    static constexpr const char* kNibName = "OVAppListView";
    static constexpr const char* kVolumeOnImageName = "Volume_On";
    static constexpr const char* kVolumeOffImageName = "Volume_Off";
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 320;

    // Loads the nib with this controller as owner (its first awakeFromNib builds the rows) and follows the
    // controller's two list notifications.
    explicit OVAppListViewController(std::shared_ptr<OVOtherAppsVolumeVM> viewModel);
    ~OVAppListViewController() override;
    OVAppListViewController(const OVAppListViewController&) = delete;
    OVAppListViewController& operator=(const OVAppListViewController&) = delete;

    // Registers the nib "OVAppListView"; safe to call more than once.
    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::OutlineView> applistOutlineView;

    const std::shared_ptr<OVOtherAppsVolumeVM>& applistVM() const { return applistVM_; }
    // Where the rows' clients come from: a host that counts its heights by another list than the view model's
    // hands it here so rows and heights agree. Empty (the default): the view model's own list.
    using ClientListSource = std::function<std::shared_ptr<OVAudioClientList>()>;
    void setClientListSource(ClientListSource source);
    // The list the rows are built from now; none without one.
    std::shared_ptr<OVAudioClientList> clientList() const;
    // Absent until the first rebuild.
    const std::optional<std::vector<std::shared_ptr<OVOtherAppsNode>>>& appNodes() const { return appNodes_; }
    // Status-menu look (clear outline, no cell backgrounds, faint separators); on from creation.
    bool isStatusMenu() const { return isStatusMenu_; }
    void setIsStatusMenu(bool statusMenu) { isStatusMenu_ = statusMenu; }

    // The nib calls it once for itself and once for every row view it makes; only the first sets up.
    void awakeFromNib();
    // Rebuilds the rows from the view model's current list and reloads the outline.
    void reloadAppNodes();
    void didUpdateAppList();

    // ---- Actions of a row's controls, whose tag is the row.
    void groupVolumeChange(ui::Slider* sender);
    void appVolumeChange(ui::Slider* sender);
    void groupVolumeMute(ui::Button* sender);
    void appVolumeMute(ui::Button* sender);

    // ---- Outline.
    int outlineViewNumberOfChildrenOfItem(ui::OutlineView& outline, const Item& item) override;
    Item outlineViewChild(ui::OutlineView& outline, int index, const Item& item) override;
    bool outlineViewIsItemExpandable(ui::OutlineView& outline, const Item& item) override;
    bool outlineViewShouldSelectItem(ui::OutlineView& outline, const Item& item) override;
    std::optional<double> outlineViewHeightOfRowByItem(ui::OutlineView& outline, const Item& item) override;
    std::shared_ptr<ui::View> outlineViewViewForTableColumn(ui::OutlineView& outline, ui::TableColumn* column,
                                                            const Item& item) override;

private:
    // The shared steps of both slider actions; `byNodeState` reads the node's sounding state instead of the client's.
    void volumeChange(double value, int64_t row, bool byNodeState);
    void volumeMute(int64_t row);
    void reloadRow(int64_t row);
    OVOtherAppsNode* nodeAt(int64_t row) const;
    // The first time: a slider with the row's look in the container, pinned to its edges.
    std::shared_ptr<ui::Slider> makeSlider(ui::View& container, bool dimmed);
    void configure(OVOtherAppsTableCellView& cell, const OVOtherAppsNode& node);

    std::shared_ptr<OVOtherAppsVolumeVM> applistVM_;
    ClientListSource clientListSource_;
    std::optional<std::vector<std::shared_ptr<OVOtherAppsNode>>> appNodes_;
    bool isStatusMenu_ = true;
    bool awoken_ = false;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
