#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TextField.h"

#include <memory>

// The automatic equalizer's row of the status-bar pop-over's list ("AutoEQ"). Passive: its owner fills the controls
// and takes their actions. It paints no background of its own, so what lies behind shows through.
class OVAutoEQTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "AutoEQ";

    explicit OVAutoEQTableCellView(ui::Rect frame = {});

    // Weak outlets, set by whoever builds the row.
    std::shared_ptr<ui::Control> autoEqState() const { return autoEqState_.lock(); }
    void setAutoEqState(std::weak_ptr<ui::Control> control) { autoEqState_ = std::move(control); }
    std::shared_ptr<ui::TextField> autoEqLabel() const { return autoEqLabel_.lock(); }
    void setAutoEqLabel(std::weak_ptr<ui::TextField> label) { autoEqLabel_ = std::move(label); }
    std::shared_ptr<ui::View> searchContainer() const { return searchContainer_.lock(); }
    void setSearchContainer(std::weak_ptr<ui::View> view) { searchContainer_ = std::move(view); }
    std::shared_ptr<ui::TextField> selectedHeadphone() const { return selectedHeadphone_.lock(); }
    void setSelectedHeadphone(std::weak_ptr<ui::TextField> field) { selectedHeadphone_ = std::move(field); }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::weak_ptr<ui::Control> autoEqState_;
    std::weak_ptr<ui::TextField> autoEqLabel_;
    std::weak_ptr<ui::View> searchContainer_;
    std::weak_ptr<ui::TextField> selectedHeadphone_;
};
