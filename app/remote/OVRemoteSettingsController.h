#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class OVCustomBackgroundView;
class OVHorizontalOnePixelLine;
class OVRemoteDevicesModel;

namespace ui {
class Button;
class TableView;
class TextField;
} // namespace ui

// The Remote tab of the settings page (class and interface file "OVRemoteSettingsView", the name the settings table
// makes it by): the switch that runs or stops the remote service, the paired phones with a mark on the connected
// one, an edit mode whose remove buttons forget a phone, and, while no phone is paired, a "Show me" button that opens
// the phone application's page. The switch shows the stored "RemoteEnabled", not the service's state: the director
// and this tab keep the two in step. The list is read again whenever the store or the session reports a change
// (on the main queue, after the change's own call has returned). Main thread only.
class OVRemoteSettingsController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr const char* kPanelName = "OVRemoteSettingsView";
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 210;
    static constexpr double kRowHeight = 32;
    // Where the label sits in a row in edit mode (beside the remove button).
    static constexpr double kEditingLabelLeading = 20;

    static constexpr const char* kRemoteOnText = "Orvo Remote On";
    static constexpr const char* kRemoteOffText = "Orvo Remote Off";
    static constexpr const char* kNormalStateText = "RemoteControlNormalState";
    static constexpr const char* kAuthenticatedStateText = "RemoteControlAuthenticatedState";
    static constexpr const char* kEditingStateText = "RemoteControlEditingState";
    static constexpr const char* kShowMeText = "Show me";
    static constexpr const char* kEditText = "Edit";
    static constexpr const char* kDoneText = "Done";
    static constexpr const char* kSwitchOnImage = "hotkey_on";
    static constexpr const char* kSwitchOffImage = "hotkey_off";

    // Over the program's remote service.
    OVRemoteSettingsController();
    explicit OVRemoteSettingsController(std::shared_ptr<OVRemoteDevicesModel> model);
    ~OVRemoteSettingsController() override;

    // Registers the interface file and the class under "OVRemoteSettingsView" (replacing the settings page's
    // stand-in); start-up calls it once, after the settings page's own registration.
    static void registerNib();

    // ---- Outlets, set by the interface file.
    std::shared_ptr<ui::TableView> tableview;
    std::shared_ptr<ui::TextField> remoteStateLabel;
    std::shared_ptr<ui::TextField> descriptionLabel;
    std::shared_ptr<ui::Button> showMeButton;
    std::shared_ptr<ui::Button> remoteButton;
    std::shared_ptr<ui::Button> editButton;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;

    const std::shared_ptr<OVRemoteDevicesModel>& remoteDeviceModel() const { return remoteDeviceModel_; }
    bool isEditableMode() const { return isEditableMode_; }

    void viewDidLoad() override;

    // ---- Actions.
    void remoteButtonTapped(ui::Button* sender);
    void showMeButtonTapped(ui::Button* sender);
    void editButtonTapped(ui::Button* sender);

    // Reloads the table, then shows the controls and the description that fit the stored phones.
    virtual void ov_reloadDeviceList();

    // ---- Table.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;

private:
    void updateStateLabel();
    void updateDescription();
    void updateVisibility();
    void setSwitch(bool on);

    std::shared_ptr<OVRemoteDevicesModel> remoteDeviceModel_;
    bool isEditableMode_ = false;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
