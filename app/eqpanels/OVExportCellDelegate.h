#pragma once

// What the export list's top row reports: its export button and its select-all box.
class OVExportCellDelegate {
public:
    virtual ~OVExportCellDelegate() = default;

    virtual void executeExportAction() = 0;
    virtual void selectAllPresetsForExport() = 0;
    virtual void deSelectAllPresetsForExport() = 0;
};
