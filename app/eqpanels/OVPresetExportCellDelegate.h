#pragma once

class OVPresetExportCell;

// What a preset row of the export list reports after its check button changed: the row's cell.
class OVPresetExportCellDelegate {
public:
    virtual ~OVPresetExportCellDelegate() = default;

    virtual void selectPresetRepresentedByCellView(OVPresetExportCell& cell) = 0;
    virtual void deSelectPresetRepresentedByCellView(OVPresetExportCell& cell) = 0;
};
