#pragma once

#include "app/controls/OVCustomTableCellView.h"
#include "app/eqpanels/OVPresetExportCellDelegate.h"

#include <cstdint>
#include <memory>

namespace ui {
class Button;
}

// A preset row in export mode: a check box that marks the preset, its picture and its name. A click on the box
// moves it on and tells the delegate (held weakly: the outline controller owns the cells' table).
class OVPresetExportCell : public OVCustomTableCellView {
public:
    static constexpr const char* kIdentifier = "ExportChildNode";

    explicit OVPresetExportCell(ui::Rect frame = {});
    ~OVPresetExportCell() override;

    // The row as the outline's interface file lays it out, the check box's action set.
    static std::shared_ptr<OVPresetExportCell> makeCell();

    std::shared_ptr<ui::Button> selectionCheckButton;
    // The row's preset index, set by the outline; -1 until then.
    int64_t presetIndex = -1;

    std::shared_ptr<OVPresetExportCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVPresetExportCellDelegate> delegate) { delegate_ = std::move(delegate); }

    // The check box's action: on becomes off, anything else (mixed included) on; then the delegate hears which.
    void didTapPresetExportCell(ui::Button* sender);

private:
    std::weak_ptr<OVPresetExportCellDelegate> delegate_;
};
