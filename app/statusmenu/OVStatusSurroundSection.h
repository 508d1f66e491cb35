#pragma once

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's 3D-surround and spatial-surround rows. Main thread only.
class OVStatusSurroundSection {
public:
    explicit OVStatusSurroundSection(OVStatusViewController& owner);
    ~OVStatusSurroundSection();

    // The two rows ("Surrounding").
    std::shared_ptr<ui::View> make3DSurroundRow(ui::TableView& table);
    std::shared_ptr<ui::View> makeSpatialSurroundRow(ui::TableView& table);
    // Binds the surround model's value-change callback.
    void bindSurroundValueChange();

private:
    OVStatusViewController& owner_;
};
