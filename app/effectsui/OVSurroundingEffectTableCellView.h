#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/TableCellView.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class TextField;
}

class OVAdaptiveGradientCenteredSlider;
class OVButtonBackgroundView;
class OVCustomImageView;
class OVSurrounTableViewDelegate;

// A surround effect's row in the status menu: its switch, title and intensity, and a two-line notice that
// headphones must be connected. The owner fills it and decides when the notice shows; while it does, a click
// anywhere in the application hides it a moment later (the click itself still goes where it was going). The cell
// keeps the owner's event monitor so that the monitor never outlives it. Main thread only.
class OVSurroundingEffectTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kClassName = "OVSurroundingEffectTableCellView";
    static constexpr double kHideDelay = 0.1;
    static constexpr ui::Size kCellSize{300, 82};

    explicit OVSurroundingEffectTableCellView(ui::Rect frame = {});
    ~OVSurroundingEffectTableCellView() override;

    // A cell with its controls laid out, as the status menu's table makes it.
    static std::shared_ptr<OVSurroundingEffectTableCellView> makeCell();
    // Lets tables make the cell by its class name; the panel's start-up calls it once.
    static void registerClass();

    // Outlets.
    std::shared_ptr<OVButtonBackgroundView> button;
    std::shared_ptr<ui::TextField> surroundTextField;
    std::shared_ptr<OVButtonBackgroundView> headphoneDisconnNormalButton;
    std::shared_ptr<OVCustomImageView> headphoneDisconnActiveButton;
    std::shared_ptr<ui::TextField> headphoneDisconnText1;
    std::shared_ptr<ui::TextField> headphoneDisconnText2;
    std::shared_ptr<OVAdaptiveGradientCenteredSlider> surroundIntensitySlider;

    // The owner's local event monitor, kept so that the cell can remove it.
    std::optional<uint64_t> localMonitor;
    std::weak_ptr<OVSurrounTableViewDelegate> delegate;

    void drawRect(const ui::Rect& dirtyRect) override;

    void hideHeadphoneAlert();
    // The monitor's handler: a left or right mouse-down hides the notice 0.1 s later; every event goes on as it
    // came.
    std::optional<ui::Event> hideHeadphoneAlertLater(const ui::Event& event);
    // What the owner does while the notice shows: a local monitor for left and right mouse-downs and key-downs
    // with hideHeadphoneAlertLater as its handler, kept in localMonitor (an earlier one is removed first).
    void monitorEventsWhileNoticeShows();
    void removeMonitor();
};
