#pragma once

#include "app/controls/OVHoverImageButtonDelegate.h"

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <memory>

class OVCustomButton;
class OVHoverImageButton;
class OVVerticalOnePixelLine;

// The status menu's last row ("OrvoWindow"): the button that opens the main window, a separator and the quit
// button, on the row's own background. While the pointer is over the open area the row shows its text label in
// place of the open button; a click there still opens the window (the hover button passes it on to the open
// button's action). The owner configures the buttons and their actions. The cell's view tree owns the outlets' views.
class OVShowOrvoWindowTableCellView : public ui::TableCellView, public OVHoverImageButtonDelegate {
public:
    static constexpr const char* kIdentifier = "OrvoWindow";
    static constexpr ui::Size kCellSize{352, 49};

    explicit OVShowOrvoWindowTableCellView(ui::Rect frame = {});

    // The row laid out, its hover button already telling the row.
    static std::shared_ptr<OVShowOrvoWindowTableCellView> makeCell();

    // Outlets.
    std::shared_ptr<OVCustomButton> showOrvoWindow;
    std::shared_ptr<OVCustomButton> quitOrvoWindow;
    std::shared_ptr<OVVerticalOnePixelLine> verticalline;
    // Transparent, over the open area; the row is its delegate.
    std::shared_ptr<OVHoverImageButton> hoverButton;

    // Default the theme's dark background; used at the next redraw.
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);

    void drawRect(const ui::Rect& dirtyRect) override;

    // OVHoverImageButtonDelegate: the label stands in for the open button while the pointer is over it. A missing
    // label or button is skipped.
    void didMouseEnter() override;
    void didMouseExit() override;

private:
    ui::Color backgroundColor_;
};
