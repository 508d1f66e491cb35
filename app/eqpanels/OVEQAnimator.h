#pragma once

#include <memory>
#include <vector>

class OVEQLineView;
class OVEQView;

namespace fnd {
class Timer;
}

// Slides the curve's bands from the values shown before to new ones: the same straight-line fraction for every band
// at each tick, then every band exactly on its target. Ticks come from a timer on the main run loop in the common
// modes (they go on while a menu tracks or the window is resized), on the run loop's clock, so a manual clock drives
// them. Main thread only.
class OVEQAnimator {
public:
    static constexpr double kTickInterval = 0.02;
    static constexpr const char* kAnimationDurationKey = "AnimationDuration";
    // Read back in single precision by each tick, a hair above 0.3: a run is 15 ticks, the last at 0.3 / D.
    static constexpr double kAnimationDuration = 0.3;

    // The view owns its animator, so the animator never outlives it.
    explicit OVEQAnimator(OVEQView* eqView = nullptr);
    ~OVEQAnimator();
    OVEQAnimator(const OVEQAnimator&) = delete;
    OVEQAnimator& operator=(const OVEQAnimator&) = delete;

    OVEQView* eqView() const { return eqView_; }
    void setEqView(OVEQView* view) { eqView_ = view; }

    // The lines to move and, from their present values, the run's targets.
    void setEqLines(std::vector<std::shared_ptr<OVEQLineView>> lines);
    const std::vector<std::shared_ptr<OVEQLineView>>& eqLines() const { return eqLines_; }
    // Starts a run from the previous values to the targets; nothing while one is under way.
    void startAnimating();
    bool isAnimating() const { return animationTimer_ != nullptr; }
    // Ends the run with every band on its target.
    void stopAnimating();
    void didEndAnimation();
    // Ends the run where it is; the next run starts from the values last written.
    void abortAnimation();
    // The shown values become the starting values (a reload without animation).
    void didUpdateSource();
    // Whether the lines' values differ from the run's targets (a NaN on either side counts as different).
    bool animationSourceNeedsUpdate(const std::vector<std::shared_ptr<OVEQLineView>>& lines) const;
    // One tick; the timer calls it.
    void animationTimerFired(float duration);

    double currentTime() const { return currentTime_; }
    const std::vector<float>& prevEqLineValues() const { return prevEqLineValues_; }
    const std::vector<float>& currentEqLineValues() const { return currentEqLineValues_; }
    const std::vector<double>& animationStageEqLineValues() const { return animationStageEqLineValues_; }

private:
    void redisplay();

    OVEQView* eqView_;
    double currentTime_ = 0;
    std::vector<std::shared_ptr<OVEQLineView>> eqLines_;
    std::vector<float> prevEqLineValues_;
    std::vector<float> currentEqLineValues_;
    std::vector<double> animationStageEqLineValues_;
    std::shared_ptr<fnd::Timer> animationTimer_;
};
