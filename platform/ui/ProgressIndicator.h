#pragma once

#include "platform/ui/Cell.h"
#include "platform/ui/View.h"

#include <memory>

namespace fnd {
class Timer;
}

namespace ui {

// A bar or a spinner, determinate (showing value between min and max) or not. While animating, a timer in the
// common run-loop modes steps it kAnimationInterval apart, so it also moves during tracking and modal sessions:
// the indeterminate bar's segment runs across once a second, the spinner turns its twelve fins once a second.
class ProgressIndicator : public View {
public:
    enum class Style { Bar = 0, Spinning = 1 };
    static constexpr double kAnimationInterval = 1.0 / 30.0;

    explicit ProgressIndicator(Rect frame = {});
    ~ProgressIndicator() override;

    Style style() const { return style_; }
    void setStyle(Style style);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool indeterminate);
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    void incrementBy(double delta) { setDoubleValue(value_ + delta); }
    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize size);
    // Whether the indicator shows while stopped.
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool displayed);

    void startAnimation(ActionTarget* sender = nullptr);
    void stopAnimation(ActionTarget* sender = nullptr);
    bool isAnimating() const { return timer_ != nullptr; }
    // Seconds of animation so far: where the segment or the leading fin is.
    double animationPhase() const { return phase_; }
    // 0 … 1, 0 when max equals min.
    double fraction() const;

    // A bar is as thick as its control size wants; a spinner 32, 16 or 10 points square (regular, small, mini).
    Size intrinsicContentSize() const override;
    void drawRect(const Rect& dirtyRect) override;

private:
    void drawBar();
    void drawSpinner();

    Style style_ = Style::Bar;
    bool indeterminate_ = true;
    double minValue_ = 0.0;
    double maxValue_ = 100.0;
    double value_ = 0.0;
    ControlSize controlSize_ = ControlSize::Regular;
    bool displayedWhenStopped_ = true;
    double phase_ = 0.0;
    std::shared_ptr<fnd::Timer> timer_;
};

} // namespace ui
