/*
 * Keeps a column's width within its limits and tells its table, if any, about changes.
 */
#include "platform/ui/TableColumn.h"

#include "platform/ui/TableView.h"

#include <algorithm>

namespace ui {

void TableColumn::setWidth(double width) {
    // std::clamp needs ordered limits, so the minimum wins: minimum 200 and maximum 100 give 200.
    width_ = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
    changed();
}

void TableColumn::setMinWidth(double width) {
    minWidth_ = width;
    setWidth(width_);
}

void TableColumn::setMaxWidth(double width) {
    maxWidth_ = width;
    setWidth(width_);
}

void TableColumn::setHidden(bool hidden) {
    hidden_ = hidden;
    changed();
}

void TableColumn::changed() {
    if (tableView_) {
        tableView_->columnDidChange();
    }
}

} // namespace ui
