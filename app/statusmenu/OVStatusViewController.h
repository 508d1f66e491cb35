#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OV3DModel;
class OVEffectsVM;
class OVEqualizerVM;
class OVOtherAppsVolumeVM;
class OVPlayerControl;
class OVPopOverView;
class OVStatusAutoEQSection;
class OVStatusBoostSection;
class OVStatusContentSourceSection;
class OVStatusDeviceSection;
class OVStatusEqualizerSection;
class OVStatusPlayerSection;
class OVStatusSurroundSection;
class OVStatusmenuOverlay;
class OVVolumeBoostVM;

namespace ui {
class Button;
class TableView;
class TextField;
} // namespace ui

// The status menu's content: a one-column table whose rows are the menu's sections, from the boost row at the top to
// the open-and-quit row at the bottom. In its per-application mode it is the content of the volume column's
// pop-over. The controller never sizes its own window: it tells its host the height its rows need, always 352 wide.
// Each section's rows and actions live in a section object of their own (OVStatus*Section); this class keeps which
// rows stand where, how tall they are, the heights the host is told, the notifications and the life cycle.
// Main thread only.
class OVStatusViewController : public OVStatusMenuPanel, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kNibName = "OVStatusViewController";

    OVStatusViewController();
    ~OVStatusViewController() override;

    // OVStatusMenuPanel.
    void setUpViewModels() override;
    double baseContentHeight() override;
    bool isContentSourceShown() override;
    void refreshLayout() override;
    void tearDown() override;

    void registerObservers();
    // Mode Normal; the host is told the Normal height.
    void resizeToNormalMode();
    // Tells the host a size (width 352) when there is a host.
    void tellHostHeight(double height);
    // Tells the table the row count may have changed and that these rows changed height, and reloads them.
    void reloadRows(const ui::IndexSet& rows);

    // Which rows stand in the menu now.
    bool showsSpatialRow();
    bool showsAutoEQRow();
    bool hasMediaItem();
    bool tapCapture();
    bool shouldShowPlaybackState() const { return shouldShowPlaybackState_; }
    void setShouldShowPlaybackState(bool shown) { shouldShowPlaybackState_ = shown; }
    // Row indexes by the menu's rules (outside AppVolume mode).
    int equalizerRowIndex();
    int outputDeviceRowIndex();
    int miniPlayerRowIndex();
    int autoEQRowIndex();
    // The per-application list's height by the clients of applistVM (517 with tap capture).
    double appListHeight();

    // Actions of the open-and-quit row.
    void showOrvoWindow(ui::ActionTarget* sender);
    void quitAction(ui::ActionTarget* sender);

    // The view models; all but applistVM exist only after setUpViewModels().
    std::shared_ptr<OVVolumeBoostVM> volumeVM;
    std::shared_ptr<OVEffectsVM> effectVM;
    std::shared_ptr<OV3DModel> surroundVM;
    std::shared_ptr<OVEqualizerVM> equalizerVM;
    std::shared_ptr<OVOtherAppsVolumeVM> applistVM;
    bool shouldShowHeadphoneAlert = false;
    bool threeDTapped = false;

    // The player the menu's player row drives.
    OVPlayerControl& playerVM();

    // Outlets the nib sets.
    std::shared_ptr<ui::TableView> mTableView;
    std::shared_ptr<OVPopOverView> popOverView;
    std::shared_ptr<OVStatusmenuOverlay> overlayView;
    std::shared_ptr<ui::Button> orvoOnButton;
    std::shared_ptr<ui::TextField> orvoOffText;

    // The sections; each lives as long as the controller.
    OVStatusBoostSection& boostSection() { return *boost_; }
    OVStatusSurroundSection& surroundSection() { return *surround_; }
    OVStatusContentSourceSection& contentSourceSection() { return *contentSource_; }
    OVStatusAutoEQSection& autoEQSection() { return *autoEQ_; }
    OVStatusEqualizerSection& equalizerSection() { return *equalizer_; }
    OVStatusDeviceSection& deviceSection() { return *devices_; }
    OVStatusPlayerSection& playerSection() { return *player_; }

    // ui::ViewController.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // ui::TableViewDataSource, ui::TableViewDelegate.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    bool tableViewShouldSelectRow(ui::TableView&, int) override { return false; }

private:
    bool shouldShowPlaybackState_ = false;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;

    std::unique_ptr<OVStatusBoostSection> boost_;
    std::unique_ptr<OVStatusSurroundSection> surround_;
    std::unique_ptr<OVStatusContentSourceSection> contentSource_;
    std::unique_ptr<OVStatusAutoEQSection> autoEQ_;
    std::unique_ptr<OVStatusEqualizerSection> equalizer_;
    std::unique_ptr<OVStatusDeviceSection> devices_;
    std::unique_ptr<OVStatusPlayerSection> player_;
};
