#pragma once

#include "app/eqpanels/OVExportCellDelegate.h"
#include "app/eqpanels/OVImportPresetsDelegate.h"
#include "app/eqpanels/OVPresetAlertControllerDelegate.h"
#include "app/eqpanels/OVPresetExportCellDelegate.h"
#include "app/eqpanels/OVPresetOutlineDataSource.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVEQPreset;
class OVPresetNode;

namespace ui {
class View;
class Window;
class WindowController;
} // namespace ui

// What a host of the preset outline answers: the equalizer panel's preset browser and the status pop-over's page.
class OVPresetOutlineViewDelegate {
public:
    virtual ~OVPresetOutlineViewDelegate() = default;
    virtual void collapseEqualizerView() = 0;
    virtual void outlineViewSingleClick() = 0;
    virtual void exitPresetEditMode() = 0;
    virtual void unhideEditButton() {}
};

// The list of equalizer presets the user picks from, edits and exports (interface file "OVPresetOutlineView"): the
// tree, its rows and their views come from OVPresetOutlineDataSource, whose fields (filter, mode flags, marks, the
// view model) are this controller's own. Three modes (edit wins when a host set both flags): select applies a
// clicked preset at once, edit renames, deletes and resets in place, export marks presets and writes them as JSON
// files to the desktop folder. Edits find their preset through the row's node, never through a button tag that a
// reused view may still carry. Hosts set the view model, the delegate and the flags, then call setMode; they make
// the controller with std::make_shared (the cells hold it weakly as their delegate). Main thread only.
class OVOutlineViewController : public ui::ViewController,
                                public OVPresetOutlineDataSource,
                                public OVExportCellDelegate,
                                public OVPresetExportCellDelegate,
                                public OVImportPresetsDelegate,
                                public OVPresetAlertControllerDelegate {
public:
    using Item = ui::OutlineViewDataSource::Item;
    using Notification = ui::OutlineViewDelegate::Notification;

    static constexpr const char* kNibName = "OVPresetOutlineView";
    static constexpr const char* kActiveEQPresetTabKey = "ActiveEQPresetTab";
    static constexpr const char* kColumnIdentifier = "PresetColumn";
    // The preset a deleted active one gives way to.
    static constexpr const char* kFallbackPresetIdentifier = "device01";
    // How long the rebuilt list waits before it fades the imported rows in.
    static constexpr double kRevealDelay = 0.2;

    explicit OVOutlineViewController(OVEffectsPanelsServices services = {});
    ~OVOutlineViewController() override;

    // Registers the interface file; safe to call more than once.
    static void registerNib();

    std::shared_ptr<ui::OutlineView> ovOutlineView() const { return ovOutlineView_.lock(); }
    void setOvOutlineView(std::weak_ptr<ui::OutlineView> outline) { ovOutlineView_ = std::move(outline); }
    std::shared_ptr<OVPresetOutlineViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVPresetOutlineViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The row last selected in select mode; hosts set -1 when they change the filter.
    int lastSelectedRow = 0;
    // The row in rename state, -1 for none.
    int previousSelectedPresetIndex = -1;
    const std::optional<std::string>& lastPresetName() const { return lastPresetName_; }
    bool hasKVCObserver() const { return firstResponderObservation_ != nullptr; }
    std::shared_ptr<ui::Window> parentWindow() const { return parentWindow_.lock(); }
    const std::shared_ptr<ui::WindowController>& presetImportAlert() const { return presetImportAlert_; }

    // ---- Modes and the active row.
    // Applies the mode to the outline's actions, rebuilds the tree and selects the active preset's row.
    void setMode();
    // Drops the first-responder observer, the tree and the view model (the pop-over host calls it on removal).
    void removeObservers();
    void selectActivePresetRow();
    // The active preset's row node; none in edit and export mode, and when its row is not in the tree.
    std::shared_ptr<OVPresetNode> activePresetNode() const;
    std::shared_ptr<OVPresetNode> nodeAtRow(int row) const;

    // ---- Select mode.
    void outlineViewSingleClick(ui::ActionTarget* sender);
    void collapseOutlineView(ui::ActionTarget* sender);
    void updateLastSelectedRow(int row);
    void outlineViewSelectionDidChange(const Notification& notification) override;

    // ---- Export marks and the files (OVOutlineViewControllerExport.cpp).
    void executeExportAction() override;
    void selectAllPresetsForExport() override;
    void deSelectAllPresetsForExport() override;
    void selectPresetRepresentedByCellView(OVPresetExportCell& cell) override;
    void deSelectPresetRepresentedByCellView(OVPresetExportCell& cell) override;
    // Where the files go; empty: the user's desktop folder.
    std::string exportFolder;
    // The file chooser, then the import of one preset file; a refused file shows "Invalid EQ Preset Format". The
    // list is rebuilt when a preset came in.
    void importPresetFromFile();

    // ---- Edits and the import reveal (OVOutlineViewControllerEdits.cpp).
    void editPreset(ui::ActionTarget* sender);
    void beginRenamingRow(int row);
    void endRenamingRow(int row);
    // The edit rows' buttons: the row is the row of the button's cell.
    void applyAction(ui::ActionTarget* sender);
    void cancelAction(ui::ActionTarget* sender);
    void deletePreset(ui::ActionTarget* sender);
    void resetPreset(ui::ActionTarget* sender);
    void applyRenameAtRow(int row);
    void deletePresetAtRow(int row);
    void resetPresetAtRow(int row);
    void showImportedPresets() override;
    void revealImportedPresets();
    void willCloseWindow() override;

    // ---- View life cycle.
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void addWindowObserver();
    // The first-responder test: focus leaving a rename's field editor for anything but a text field ends it.
    void firstResponderChanged(const fnd::NotificationCenter::Notification& note);

private:
    std::shared_ptr<OVEQPreset> currentActivePreset() const;
    // Weak handles on this controller as each delegate protocol (null before make_shared).
    void wireDelegates();
    int rowOfSender(ui::ActionTarget* sender) const;
    // The preset an edit row names: user and imported rows only (type 1 rows are reset, never renamed or deleted).
    std::shared_ptr<OVEQPreset> editablePresetAtRow(int row) const;
    void updateExportControls();
    bool hasEditablePresetsLeft() const;

    std::weak_ptr<ui::OutlineView> ovOutlineView_;
    std::weak_ptr<OVPresetOutlineViewDelegate> delegate_;
    std::shared_ptr<ui::WindowController> presetImportAlert_;
    std::weak_ptr<ui::Window> parentWindow_;
    std::optional<std::string> lastPresetName_;
    std::shared_ptr<fnd::NotificationCenter::Observation> firstResponderObservation_;
    uint64_t revealPerform_ = 0;
};
