#pragma once

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's boost row (effects switch, boost slider, per-application button) and the effects-off overlay. Main thread only.
class OVStatusBoostSection {
public:
    explicit OVStatusBoostSection(OVStatusViewController& owner);
    ~OVStatusBoostSection();

    // The boost row ("GainLift").
    std::shared_ptr<ui::View> makeGainLiftRow(ui::TableView& table);
    // Binds the boost and effects-state callbacks of the owner's view models.
    void bindBoostCallbacks();
    void refreshBoostRow();
    void showEffectsOffOverlay();
    void removeEffectsOffOverlay();

private:
    OVStatusViewController& owner_;
};
