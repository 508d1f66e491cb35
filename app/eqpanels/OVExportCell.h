#pragma once

#include "app/eqpanels/OVExportCellDelegate.h"

#include "platform/ui/TableCellView.h"

#include <memory>

namespace ui {
class Button;
class TextField;
} // namespace ui

class OVCustomButton;
class OVHorizontalOnePixelLine;

// The top row of the export list: a hint, a select-all box and the export button over a thin line; or, when
// nothing can be exported, one centred line saying so. Transparent itself. The delegate is held weakly.
class OVExportCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "ExportActionChildNode";
    static constexpr const char* kSelectToExportText = "Select to export";
    static constexpr const char* kSelectAllText = " Select all";
    static constexpr const char* kExportText = "Export";
    static constexpr const char* kNoCustomPresetsText = "No custom presets to export";

    explicit OVExportCell(ui::Rect frame = {});
    ~OVExportCell() override;

    // The row as the outline's interface file lays it out, the buttons' actions set.
    static std::shared_ptr<OVExportCell> makeCell();

    std::shared_ptr<ui::TextField> descLabel;
    std::shared_ptr<ui::Button> selectAllButton;
    std::shared_ptr<OVCustomButton> exportButton;
    std::shared_ptr<ui::TextField> noPresetDescLabel;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;

    std::shared_ptr<OVExportCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVExportCellDelegate> delegate) { delegate_ = std::move(delegate); }

    void drawRect(const ui::Rect& dirtyRect) override;
    // There are presets to export.
    void setUpView();
    // Nothing to export.
    void setUpEmptyView();
    void didTapSelectAllButton(ui::Button* sender);
    void didTapExportButton(ui::Button* sender);

private:
    std::weak_ptr<OVExportCellDelegate> delegate_;
};
