#pragma once

#include "app/controls/OVArrowType.h"
#include "app/controls/OVCustomPopOverView.h"
#include "app/controls/OVCustomPopOverWindow.h"
#include "app/controls/OVPopOverWindowControllerDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/WindowController.h"

#include <cstdint>
#include <memory>
#include <vector>

// Places a drawn balloon against an anchor rectangle on screen, shows it, and hides it when it stops being the key
// or main window or when Escape is pressed, telling its delegate. The window comes from the interface builder
// "OVCustomPopOverWindow", which copies the controller's shape into the balloon once, when the window loads: set
// the shape before first touching the window. Main thread only.
class OVCustomPopOverWC : public ui::WindowController {
public:
    static constexpr const char* kNibName = "OVCustomPopOverWindow";
    static constexpr int kWindowLevel = 101;
    // The window stands this much taller than its content, for the arrow.
    static constexpr double kArrowAllowance = 14.0;

    OVCustomPopOverWC();
    ~OVCustomPopOverWC() override;

    double line_thickness = 1.0;
    double cornerRadius = 20.0;
    double arrow_width = 30.0;
    double arrow_height = 14.0;
    double arrowX = 10.0;
    OVArrowType arrowType = OVArrowType::downArrow;
    ui::Size windowSize{100, 100};
    ui::Color backgroundColor = ui::Color::black();
    bool isNormalPopOver = true;
    ui::Color strokeColor = ui::Color::rgb(112 / 256.0, 112 / 256.0, 112 / 256.0);

    bool isHidden() const { return isHidden_; }
    bool hasEventMonitor() const { return localMonitor_ != 0; }
    void setDelegate(std::weak_ptr<OVPopOverWindowControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Outlets the builder sets.
    std::shared_ptr<OVCustomPopOverWindow> ovWindow;
    std::shared_ptr<OVCustomPopOverView> backgroundView;

    // Anchor rectangles are in screen coordinates.
    void positionWindow(const ui::Rect& anchor);
    void repositionWindow(const ui::Rect& anchor);
    void showPopover();
    void hidePopover();
    void hideWindow() { hidePopover(); }
    void windowDidResign();
    void removeEventMonitor();

    void loadWindow() override;
    void windowDidLoad() override;

private:
    // The frame's height: the content and the arrow.
    double windowHeight() const { return windowSize.height + kArrowAllowance; }
    void endObservations();
    bool hidesAtOnce() const;

    bool isHidden_ = true;
    uint64_t localMonitor_ = 0;
    std::weak_ptr<OVPopOverWindowControllerDelegate> delegate_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
