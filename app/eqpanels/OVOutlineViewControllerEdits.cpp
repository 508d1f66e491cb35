/*
 * Carries out the edits on preset rows and the fade-in of freshly imported ones. A button's action
 * is turned into a row, the row into its node and preset, and the change then goes to the preset
 * store or the view model before the list is refreshed. A rename lives in two fields,
 * previousSelectedPresetIndex for its row and lastPresetName_ for the text to put back, so one row
 * at a time can be renamed. An import runs in two steps: showImportedPresets rebuilds the tree and
 * schedules revealImportedPresets, which animates the rows and opens the notice.
 */
#include "app/eqpanels/OVOutlineViewController.h"

#include "app/eqpanels/OVPresetAlertController.h"
#include "app/eqpanels/OVPresetEditTableCellView.h"
#include "app/eqpanels/OVPresetNode.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/OVHoverButton.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/mainwindow/OVRouter.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

using PresetList = OVEqualizerVM::PresetList;

namespace {

// Gives null when the row has no view or its cell is of another kind, so callers must check it.
OVPresetEditTableCellView* editCellAtRow(ui::OutlineView& outline, int row) {
    return dynamic_cast<OVPresetEditTableCellView*>(outline.viewAtColumn(0, row, false));
}

} // namespace

int OVOutlineViewController::rowOfSender(ui::ActionTarget* sender) const {
    auto outline = ovOutlineView();
    auto* view = dynamic_cast<ui::View*>(sender);
    return outline && view ? outline->rowForView(view) : ui::TableView::kNoRow;
}

std::shared_ptr<OVEQPreset> OVOutlineViewController::editablePresetAtRow(int row) const {
    const auto node = nodeAtRow(row);
    // Group nodes have children, and the import row or others may lack a preset type; neither can
    // be edited.
    if (!node || node->hasChildren() || !node->presetType) {
        return nullptr;
    }
    if (*node->presetType != OVEQPresetType::user && *node->presetType != OVEQPresetType::imported) {
        return nullptr;
    }
    return presetForNode(*node, true);
}

// ---- Renaming.

void OVOutlineViewController::editPreset(ui::ActionTarget*) {
    auto outline = ovOutlineView();
    if (!outline) {
        return;
    }
    const int row = outline->clickedRow();
    // Row 0 and a click outside the rows, which gives a negative number, both stop here.
    if (row < 1 || !editablePresetAtRow(row)) {
        return; // factory rows are only reset
    }
    // The earlier rename has to end first, because lastPresetName_ has room for one name: starting
    // the new one first would put its name into the old row.
    if (previousSelectedPresetIndex != -1 && previousSelectedPresetIndex != row) {
        endRenamingRow(previousSelectedPresetIndex);
    }
    previousSelectedPresetIndex = row;
    beginRenamingRow(row);
}

void OVOutlineViewController::beginRenamingRow(int row) {
    auto outline = ovOutlineView();
    OVPresetEditTableCellView* cell = outline ? editCellAtRow(*outline, row) : nullptr;
    if (!cell || !cell->textField()) {
        return;
    }
    if (cell->applyButton) {
        cell->applyButton->setHidden(false);
    }
    if (cell->cancelButton) {
        cell->cancelButton->setHidden(false);
    }
    if (cell->deleteButton) {
        cell->deleteButton->setHidden(true);
    }
    const auto& field = cell->textField();
    field->setEditable(true);
    // Taken before any typing, so that endRenamingRow can put the name back.
    lastPresetName_ = field->stringValue();
    if (ui::Window* window = outline->window()) {
        window->makeFirstResponder(field.get());
    }
}

void OVOutlineViewController::endRenamingRow(int row) {
    // Cleared before the focus moves below, because that move reaches firstResponderChanged, which
    // would otherwise end the same rename again.
    if (row == previousSelectedPresetIndex) {
        previousSelectedPresetIndex = -1;
    }
    auto outline = ovOutlineView();
    OVPresetEditTableCellView* cell = outline ? editCellAtRow(*outline, row) : nullptr;
    if (!cell) {
        return;
    }
    if (cell->applyButton) {
        cell->applyButton->setHidden(true);
    }
    if (cell->cancelButton) {
        cell->cancelButton->setHidden(true);
    }
    if (cell->deleteButton) {
        cell->deleteButton->setHidden(false);
    }
    if (const auto& field = cell->textField()) {
        field->setEditable(false);
        // A name still stored here means the rename was not applied, so the typed text is replaced
        // by the old name. applyRenameAtRow clears it first to keep the new one.
        if (lastPresetName_) {
            field->setStringValue(localized(*lastPresetName_));
            lastPresetName_.reset();
        }
        if (ui::Window* window = outline->window()) {
            window->makeFirstResponder(outline.get());
        }
    }
    cell->setState(OVRowViewState::ovRowViewStateNormal);
}

void OVOutlineViewController::applyAction(ui::ActionTarget* sender) {
    applyRenameAtRow(rowOfSender(sender));
}

void OVOutlineViewController::cancelAction(ui::ActionTarget* sender) {
    endRenamingRow(rowOfSender(sender));
}

void OVOutlineViewController::applyRenameAtRow(int row) {
    auto outline = ovOutlineView();
    const auto preset = editablePresetAtRow(row);
    OVPresetEditTableCellView* cell = outline ? editCellAtRow(*outline, row) : nullptr;
    if (!preset || !cell || !cell->textField()) {
        return;
    }
    const std::string newName = cell->textField()->stringValue();
    // Keeping the name (or emptying the field) is not a clash with itself: it just ends the rename.
    if (newName == preset->presetName() || newName.find_first_not_of(" \t") == std::string::npos) {
        endRenamingRow(row);
        return;
    }
    auto store = OVEffectsPanelsServices{}.currentSettingsStore();
    auto presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    // A refused name leaves the row in rename state with the old name still stored, so the user
    // can type another or cancel.
    if (!presets->renamePreset(preset->presetIdentifier(), newName)) {
        OVAlerts::showPresetNameTakenAlert(newName);
        return;
    }
    // Without this, endRenamingRow would write the old name back into the field.
    lastPresetName_.reset();
    endRenamingRow(row);
    outline->reloadData();
}

// ---- Deleting and resetting.

bool OVOutlineViewController::hasEditablePresetsLeft() const {
    // In edit mode the exportable count is exactly the rows the list offers for editing.
    return exportablePresetCount() > 0;
}

void OVOutlineViewController::deletePreset(ui::ActionTarget* sender) {
    deletePresetAtRow(rowOfSender(sender));
}

void OVOutlineViewController::deletePresetAtRow(int row) {
    const auto preset = editablePresetAtRow(row);
    if (!preset || !equalizerVM) {
        return;
    }
    const std::string identifier = preset->presetIdentifier();
    // Any answer but 1 leaves the preset and a running rename untouched.
    if (OVAlerts::showDeletePresetAlert(preset->presetName()) != 1) {
        return;
    }
    // Rows move up after the deletion, so a kept index could end a rename on a different preset's
    // row.
    previousSelectedPresetIndex = -1;
    lastPresetName_.reset();
    equalizerVM->deletePreset(identifier);
    // Counted after the deletion. When the last one is gone the host leaves edit mode, and the
    // rebuild is left to it.
    if (!hasEditablePresetsLeft()) {
        OVAlerts::showAllPresetsDeletedAlert();
        if (auto host = delegate()) {
            host->exitPresetEditMode();
        }
        return;
    }
    setMode();
}

void OVOutlineViewController::resetPreset(ui::ActionTarget* sender) {
    resetPresetAtRow(rowOfSender(sender));
}

void OVOutlineViewController::resetPresetAtRow(int row) {
    const auto node = nodeAtRow(row);
    // The counterpart of editablePresetAtRow: factory rows pass here and user or imported rows do
    // not.
    if (!node || !node->isFactoryRow() || !equalizerVM) {
        return;
    }
    const auto preset = presetForNode(*node, true);
    if (!preset) {
        return;
    }
    equalizerVM->resetPreset(preset->presetIdentifier());
    setMode();
}

// ---- The import reveal.

namespace {

// The imported group is the last top-level node after a rebuild that shows it.
std::shared_ptr<OVPresetNode> importedGroup(const std::optional<std::vector<std::shared_ptr<OVPresetNode>>>& top) {
    if (!top || top->empty() || top->back()->presetType != OVEQPresetType::imported) {
        return nullptr;
    }
    return top->back();
}

} // namespace

void OVOutlineViewController::showImportedPresets() {
    // setMode builds no tree without a view model. Clearing the old one first keeps its imported
    // group from being taken for new presets.
    parentNodes.reset();
    setMode();
    const auto group = importedGroup(parentNodes);
    if (!group) {
        return; // nothing came in: no notice that something did
    }
    OVRouter::sharedRouter().setIsShowingImportAlert(true);
    if (auto host = delegate()) {
        host->unhideEditButton();
    }
    animate = true;
    // Builds after this one draw imported rows transparent until the reveal, so make them now.
    if (auto outline = ovOutlineView()) {
        outline->reloadData();
        outline->expandItem(nullptr, true);
    }
    // A second import within the delay replaces the waiting reveal, so the rows fade in and the
    // notice opens once.
    if (revealPerform_) {
        fnd::RunLoop::main().cancelPerform(revealPerform_);
    }
    // The destructor cancels this perform, so the controller is alive whenever it runs.
    revealPerform_ = fnd::RunLoop::main().performAfterDelay(kRevealDelay, [this] {
        // Cleared first, since the perform has fired and its number must not be cancelled later.
        revealPerform_ = 0;
        revealImportedPresets();
    });
}

void OVOutlineViewController::revealImportedPresets() {
    // Has to be off before the rows are inserted again, or their new views would be drawn
    // transparent once more.
    animate = false;
    auto outline = ovOutlineView();
    const auto group = importedGroup(parentNodes);
    if (outline && group) {
        const int count = static_cast<int>(group->presetNodes.size());
        // Scrolls to the third imported row at most: 5 presets give index 2, 2 give index 1 and 1
        // gives index 0.
        const int targetIndex = count > 2 ? 2 : count == 2 ? 1 : 0;
        const int targetRow = outline->rowForItem(group->presetNodes[static_cast<size_t>(targetIndex)]);
        if (targetRow >= 0) {
            outline->scrollRowToVisible(targetRow);
        }
        const ui::IndexSet rows = ui::IndexSet::withRange(0, static_cast<size_t>(count));
        outline->beginUpdates();
        // The same children are removed and inserted within one update, so the tree stays
        // unchanged while the outline makes new views and fades them in.
        outline->removeItemsAtIndexes(rows, group, ui::TableView::kAnimationEffectFade);
        outline->insertItemsAtIndexes(rows, group, ui::TableView::kAnimationEffectFade);
        outline->endUpdates();
    }
    presetImportAlert_ = OVAlerts::showPresetsImportedAlert();
    if (auto* alert = dynamic_cast<OVPresetAlertController*>(presetImportAlert_.get())) {
        try {
            // The handle shares ownership with this controller and points at its alert delegate
            // part. A controller that no shared_ptr owns throws here, and the notice then opens
            // without a delegate.
            alert->setCustomDeleagte(std::shared_ptr<OVPresetAlertControllerDelegate>(
                shared_from_this(), static_cast<OVPresetAlertControllerDelegate*>(this)));
        } catch (const std::bad_weak_ptr&) {
        }
    }
    if (presetImportAlert_) {
        presetImportAlert_->showWindow(nullptr);
    }
}

void OVOutlineViewController::willCloseWindow() {
    // Closing the notice also collapses the host's preset list.
    if (auto host = delegate()) {
        host->collapseEqualizerView();
    }
    // The alert is still running this call: it is dropped with the next one, not here.
    OVRouter::sharedRouter().setIsShowingImportAlert(false);
}
