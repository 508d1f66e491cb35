#pragma once

#include "platform/foundation/Timer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

// A one-line text too wide for its place that scrolls left one point every half second, edges faded over 7 points,
// once per pass, with a copy of itself following four spaces behind; the pointer leaving the view starts the next
// pass. The owner sets the text and `textWidth`, then asks it to start. Its view comes from the interface
// "OVMarqueeLabel": the text field pinned by its leading constraint, whose constant is the scroll offset.
class OVMarqueeLabel : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVMarqueeLabel";
    static constexpr const char* kSeparator = "    ";

    OVMarqueeLabel();
    ~OVMarqueeLabel() override;

    std::weak_ptr<ui::TextField> runningLabel;
    std::weak_ptr<ui::LayoutConstraint> leadingConstraint;
    double centerOffset = 0.0;
    double labelWidth = 250.0;
    double textWidth = 0.0;
    double kDuration = 0.5;

    bool isAnimationActive() const { return isAnimationActive_; }
    const std::shared_ptr<fnd::Timer>& animTimer() const { return animTimer_; }
    const std::shared_ptr<ui::TrackingArea>& mouseTrackingArea() const { return mouseTrackingArea_; }

    // Starts a pass when the text is wider than the label. Asked again without a new text, it replaces its
    // tracking area and leaves the text (and its width) as they are rather than doubling them again.
    void startScrollingIfNeeded();
    void timerFired();
    void mouseExited(const ui::Event& event) override;

private:
    void scrollStep();
    void applyEdgeFade();
    void restartTimer();

    std::shared_ptr<fnd::Timer> animTimer_;
    bool isAnimationActive_ = false;
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
    std::string doubledText_;
};
