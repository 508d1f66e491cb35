#pragma once

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's Auto-EQ row. Main thread only.
class OVStatusAutoEQSection {
public:
    explicit OVStatusAutoEQSection(OVStatusViewController& owner);
    ~OVStatusAutoEQSection();

    // The row ("AutoEQ").
    std::shared_ptr<ui::View> makeAutoEQRow(ui::TableView& table);
    // Reloads the row and, when shown, the content-source row.
    void reloadAutoEQRow();

private:
    OVStatusViewController& owner_;
};
