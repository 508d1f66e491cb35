#pragma once

#include "app/controls/OVOverlayViewClickDelegate.h"
#include "app/eqpanels/OVSaveWindowDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVColorBorderView;
class OVCustomButton;
class OVOverlayView;
class OVProfileListCell;

namespace store {
class ManagedObject;
}

namespace ui {
class LayoutConstraint;
class ScrollView;
class TableView;
class TextField;
class View;
} // namespace ui

// The drop-down under the profile title: the stored profiles (never the temporary one), the active one marked. A
// click switches profile; in editing mode rows offer delete and double-click renaming ("Profile_01" neither); while
// unsaved settings exist a Save bar hands over to the owner's save options. The list is read once, when the window
// loads: the owner makes a fresh controller for every opening and drops it on popOverDidClose. Main thread only.
class OVProfileListWindowController : public ui::WindowController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::TextFieldDelegate,
                                      public OVOverlayViewClickDelegate {
public:
    static constexpr const char* kNibName = "OVProfileListWindowController";
    static constexpr double kWindowWidth = 240;
    static constexpr double kFadeDuration = 0.2;
    // Rows beyond these scroll.
    static constexpr int kMaximumVisibleRows = 6;

    using Profile = std::shared_ptr<store::ManagedObject>;

    OVProfileListWindowController();
    ~OVProfileListWindowController() override;

    // Registers the interface "OVProfileListWindowController" (start-up, once).
    static void registerNib();

    // Outlets the interface sets.
    std::shared_ptr<OVOverlayView> overlayView;
    std::shared_ptr<OVColorBorderView> backgroundView;
    std::shared_ptr<ui::View> saveView;
    std::shared_ptr<ui::TextField> saveInfoText;
    std::shared_ptr<OVCustomButton> saveButton;
    std::shared_ptr<ui::TextField> audioProfileText;
    std::shared_ptr<ui::View> editView;
    std::shared_ptr<OVCustomButton> editButton;
    std::shared_ptr<ui::ScrollView> profilesScrollView;
    std::shared_ptr<ui::TableView> profilesTableView;
    std::shared_ptr<ui::LayoutConstraint> editViewTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> profilesToEditConstraint;
    std::shared_ptr<ui::LayoutConstraint> profilesToSaveConstraint;
    std::shared_ptr<ui::LayoutConstraint> profilesTopConstraint;

    bool isHidden() const { return isHidden_; }
    bool isInEditingMode() const { return isInEditingMode_; }
    bool isEditing() const { return isEditing_; }
    const std::optional<std::string>& profileInitialName() const { return profileInitialName_; }
    std::shared_ptr<OVSaveWindowDelegate> saveWindowDelegate() const { return saveWindowDelegate_.lock(); }
    void setSaveWindowDelegate(std::weak_ptr<OVSaveWindowDelegate> delegate) {
        saveWindowDelegate_ = std::move(delegate);
    }
    // The listed profiles, none until the window loaded.
    const std::optional<std::vector<Profile>>& profiles() const { return profiles_; }

    // Places the window centred under the anchor (screen coordinates), its top edge on the anchor's y, and fades it
    // in over 0.2 s.
    void showBelow(double x, double y, double width, double height);
    void hideWindow();

    void windowDidLoad() override;

    // Table.
    int numberOfRowsInTableView(ui::TableView& tableView) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& tableView, ui::TableColumn* column,
                                                          int row) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& tableView, int row) override;
    std::shared_ptr<ui::TableRowView> tableViewRowViewForRow(ui::TableView& tableView, int row) override;
    void tableViewSelectionDidChange(const ui::TableViewDelegate::Notification& notification) override;

    // Actions; the row buttons find their row through the table.
    void saveOptionClicked(ui::ActionTarget* sender);
    void editOptionClicked(ui::ActionTarget* sender);
    void deleteItem(ui::ActionTarget* sender);
    void editItem(ui::ActionTarget* sender);
    void revertEdits(ui::ActionTarget* sender);
    void confirmEdit(ui::ActionTarget* sender);
    // The name field's double click.
    void editTextField(ui::TextField& field);
    // Begins renaming the row.
    void makeEditableWithRow(int row);

    bool controlTextViewDoCommandBySelector(ui::Control& control, ui::TextView& textView,
                                            std::string_view command) override;
    bool viewDidResignActive(OVOverlayView& view) override;

private:
    std::shared_ptr<OVProfileListWindowController> self();
    void loadProfiles();
    // Whether unsaved settings are in use now (the temporary profile is the active one).
    static bool isTempProfileActive();
    void applyConstraints();
    void styleSaveBar(bool tempProfileActive);
    void styleEditButton();
    void fitWindowHeight(bool tempProfileActive);
    int rowForSender(ui::ActionTarget* sender) const;
    OVProfileListCell* cellAtRow(int row) const;
    void profileNameDidChange(const fnd::NotificationCenter::Notification& notification);
    void applyPresetOfActiveProfile(bool forProfileChange);
    void endRenaming();

    std::weak_ptr<OVSaveWindowDelegate> saveWindowDelegate_;
    std::optional<std::vector<Profile>> profiles_;
    std::optional<std::string> profileInitialName_;
    std::shared_ptr<fnd::NotificationCenter::Observation> nameObservation_;
    bool isHidden_ = true;
    bool isInEditingMode_ = false;
    bool isEditing_ = false;
};
