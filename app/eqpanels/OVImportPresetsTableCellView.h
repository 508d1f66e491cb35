#pragma once

#include "app/controls/OVCustomTableCellView.h"
#include "app/eqpanels/OVImportPresetsDelegate.h"

#include "platform/ui/Color.h"

#include <functional>
#include <memory>

namespace ui {
class Button;
}

class OVImportButton;

// The import row of the preset outline: one blue row with one button that brings the earlier edition's presets in.
// The click imports, marks the import as done ("DidShowImportPresets" 0, so the row is not built again), shows the
// active state and hands over to the delegate (the outline controller, held weakly).
class OVImportPresetsTableCellView : public OVCustomTableCellView {
public:
    static constexpr const char* kIdentifier = "ChildNode3";

    explicit OVImportPresetsTableCellView(ui::Rect frame = {});
    ~OVImportPresetsTableCellView() override;

    // The row as the outline's interface file lays it out: the button over the whole row, aimed at importPreset.
    static std::shared_ptr<OVImportPresetsTableCellView> makeCell();
    // (30, 118, 161), made once.
    static const ui::Color& rowColor();

    std::shared_ptr<OVImportButton> cellButton() const { return cellButton_; }
    void setCellButton(std::shared_ptr<OVImportButton> button);

    std::shared_ptr<OVImportPresetsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVImportPresetsDelegate> delegate) { delegate_ = std::move(delegate); }

    // The import itself; empty: a new OVOrvo3DPresetGenerator imports. Tests put a fake here.
    std::function<void()> importEarlierEditionPresets;

    // The button's action.
    void importPreset(ui::Button* sender);
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::shared_ptr<OVImportButton> cellButton_;
    std::weak_ptr<OVImportPresetsDelegate> delegate_;
};
