#pragma once

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's equalizer row and the preset list that replaces it while open. Main thread only.
class OVStatusEqualizerSection {
public:
    explicit OVStatusEqualizerSection(OVStatusViewController& owner);
    ~OVStatusEqualizerSection();

    // The equalizer row ("Equalizer") and the preset list ("Preset").
    std::shared_ptr<ui::View> makeEqualizerRow(ui::TableView& table);
    std::shared_ptr<ui::View> makePresetListRow(ui::TableView& table);
    // The preset list's height for the stored filter, at most 260.
    double presetListHeight();
    // Binds the equalizer view model's state-change callback.
    void bindEqualizerCallback();
    void collapseEqualizerView();
    // Drops the preset list (closing, tear-down).
    void removePresetList();

private:
    OVStatusViewController& owner_;
};
