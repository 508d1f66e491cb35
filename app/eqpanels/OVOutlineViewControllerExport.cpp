/*
 * Keeps the marks for exporting presets, writes the marked presets to files and starts the import
 * of a preset from a file. The marks are identifiers in presetIdentifiersForExport: the single-row
 * methods add or remove one, the select-all method rebuilds the list from the rows on show, and
 * the export walks it from front to back. The outline is reloaded after the marks change so that
 * its cells follow them. Presets come from the current settings store, and without one neither
 * export nor import does its work.
 */
#include "app/eqpanels/OVOutlineViewController.h"

#include "app/eqpanels/OVExportCell.h"
#include "app/eqpanels/OVPresetExportCell.h"
#include "app/eqpanels/OVPresetFileImporter.h"
#include "app/eqpanels/OVPresetFileWriter.h"
#include "app/eqpanels/OVPresetNode.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/OVCustomButton.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/ui/Button.h"
#include "platform/ui/IndexSet.h"

#include <algorithm>
#include <cstdio>

// ---- Writing.

void OVOutlineViewController::executeExportAction() {
    if (auto host = delegate()) {
        host->collapseEqualizerView();
    }
    // The host has already been asked to collapse its view here, so a collapse alone does not mean
    // that anything was written.
    auto store = OVEffectsPanelsServices{}.currentSettingsStore();
    auto presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    std::optional<fnd::Error> firstFailure;
    for (const std::string& identifier : presetIdentifiersForExport) {
        const auto preset = presets->presetWithIdentifier(identifier);
        if (!preset) {
            continue; // deleted since it was marked
        }
        auto written = OVPresetFileWriter::write(*preset, exportFolder);
        if (written) {
            std::printf("JSON exported to: %s\n", written.value().c_str());
        } else {
            std::printf("Error exporting JSON: %s\n", written.error().localizedDescription().c_str());
            // The rest are still written; the user hears of the first failure once, not once per file.
            if (!firstFailure) {
                firstFailure = written.error();
            }
        }
    }
    std::fflush(stdout);
    if (firstFailure) {
        OVAlerts::ovShowAlertWithError(firstFailure);
    }
}

// ---- Marks.

void OVOutlineViewController::selectAllPresetsForExport() {
    // Starting from an empty list keeps rows that were already marked from being added a second
    // time. It also comes before the outline check, so a missing outline leaves no old marks
    // behind.
    presetIdentifiersForExport.clear();
    auto outline = ovOutlineView();
    if (!outline) {
        return;
    }
    for (int row = 0; row < outline->numberOfRows(); ++row) {
        const auto node = nodeAtRow(row);
        // Only rows that stand for a preset may be marked. The identifier test is needed besides
        // hasChildren() because a parent row whose group is empty has no children either.
        if (!node || node->isExportNode() || node->hasChildren() ||
            (node->identifier && *node->identifier == OVPresetNode::kParentNodeIdentifier)) {
            continue;
        }
        if (auto identifier = presetIdentifierForNode(*node)) {
            presetIdentifiersForExport.push_back(*identifier);
        }
    }
    outline->reloadData();
}

void OVOutlineViewController::deSelectAllPresetsForExport() {
    presetIdentifiersForExport.clear();
    if (auto outline = ovOutlineView()) {
        outline->reloadData();
    }
}

void OVOutlineViewController::selectPresetRepresentedByCellView(OVPresetExportCell& cell) {
    auto outline = ovOutlineView();
    const int row = outline ? outline->rowForView(&cell) : ui::TableView::kNoRow;
    // Row 0 is where updateExportControls() looks for the export cell, so markable rows begin at
    // 1. The check counts on kNoRow being below 1, which also makes it the null check for the
    // outline used further down.
    if (row < 1) {
        return;
    }
    const auto node = nodeAtRow(row);
    if (auto identifier = node ? presetIdentifierForNode(*node) : std::nullopt) {
        presetIdentifiersForExport.push_back(*identifier);
    }
    // Reloads this one row only. The export cell in row 0 also depends on the marks, so
    // updateExportControls() has to follow.
    outline->reloadDataForRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), ui::IndexSet::withIndex(0));
    updateExportControls();
}

void OVOutlineViewController::deSelectPresetRepresentedByCellView(OVPresetExportCell& cell) {
    auto outline = ovOutlineView();
    const int row = outline ? outline->rowForView(&cell) : ui::TableView::kNoRow;
    if (row < 1) {
        return;
    }
    const auto node = nodeAtRow(row);
    if (auto identifier = node ? presetIdentifierForNode(*node) : std::nullopt) {
        auto found = std::find(presetIdentifiersForExport.begin(), presetIdentifiersForExport.end(), *identifier);
        // A row that was not marked leaves the list as it is; erasing the end iterator would be
        // undefined behaviour.
        if (found != presetIdentifiersForExport.end()) {
            presetIdentifiersForExport.erase(found);
        }
    }
    outline->reloadDataForRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), ui::IndexSet::withIndex(0));
    updateExportControls();
}

void OVOutlineViewController::updateExportControls() {
    auto outline = ovOutlineView();
    auto* cell = outline && outline->numberOfRows() > 0
                     ? dynamic_cast<OVExportCell*>(outline->viewAtColumn(0, 0, false))
                     : nullptr;
    // Outside export mode row 0 holds some other cell, the cast gives null and there is nothing to
    // update.
    if (!cell) {
        return;
    }
    if (cell->exportButton) {
        cell->exportButton->setEnabled(!presetIdentifiersForExport.empty());
    }
    if (cell->selectAllButton) {
        // Compares counts, not identifiers: 2 marks against 2 exportable presets give state 1, and
        // 1 against 2 gives 0.
        const bool all = static_cast<int64_t>(presetIdentifiersForExport.size()) == exportablePresetCount();
        cell->selectAllButton->setState(all ? 1 : 0);
    }
}

// ---- Importing a file.

void OVOutlineViewController::importPresetFromFile() {
    auto store = OVEffectsPanelsServices{}.currentSettingsStore();
    auto presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return;
    }
    std::weak_ptr<ui::ViewController> weakSelf;
    // shared_from_this() throws when no shared_ptr owns the controller. The import still runs
    // then, but weakSelf stays empty and the list is not rebuilt afterwards.
    try {
        weakSelf = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
    }
    // A weak pointer keeps a pending import from holding the controller alive. If the controller
    // is gone, or no preset came back, the callback does nothing.
    OVPresetFileImporter::chooseAndImport(presets, [weakSelf](std::shared_ptr<OVEQPreset> preset) {
        auto self = std::dynamic_pointer_cast<OVOutlineViewController>(weakSelf.lock());
        if (preset && self) {
            self->setMode();
        }
    });
}
