/*
 * Pairs a table cell with a container view that an owner sets and reads back.
 */
#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

// A settings-table cell whose container view receives a settings page.
class OVCustomSettingCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "SettingCellView";

    explicit OVCustomSettingCellView(ui::Rect frame = {}) : ui::TableCellView(frame) {}

    std::shared_ptr<ui::View> containerView() const { return containerView_; }
    // Stores the pointer only; the view is not added to the cell's subviews here.
    void setContainerView(std::shared_ptr<ui::View> view) { containerView_ = std::move(view); }

private:
    // Null until setContainerView is called.
    std::shared_ptr<ui::View> containerView_;
};
