#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

class OVCustomSwitch;

namespace ui {
class Button;
class TextField;
} // namespace ui

// The per-application list's header row: the back button that closes the list, the title (in the cell's standard
// text field) and the switch that turns per-application volume on and off. It fills its bounds with
// `popOverExpandedBackground` when it is the status menu's header, `darkBackground` otherwise, or nothing while
// `drawsBackground` is off. Whoever fills the cell sets every field it relies on at each fill. Main thread only.
class OVOtherAppsTableHeaderView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "OtherAppsHeader";
    static constexpr ui::Size kCellSize{352, 48};

    explicit OVOtherAppsTableHeaderView(ui::Rect frame = {});
    ~OVOtherAppsTableHeaderView() override;

    // A cell with its controls laid out, as the status view's table makes it.
    static std::shared_ptr<OVOtherAppsTableHeaderView> makeCell();

    // Outlets (the cell's own subviews hold them).
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TextField> turnOffTextField;
    std::shared_ptr<OVCustomSwitch> systemwideSwitch;
    bool drawsBackground = true;
    bool isHeaderView = false;

    void drawRect(const ui::Rect& dirtyRect) override;
};
