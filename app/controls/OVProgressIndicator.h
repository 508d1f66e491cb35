#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace fnd {
class Timer;
}

// Twelve radial fins in one colour: while animating, a bright leading fin with a fading tail steps round every
// 50 ms (a full turn in 0.6 s); stopped, every fin shows at full alpha. A stop takes effect at once: the fade-out the
// product carried never showed, so this indicator has none.
class OVProgressIndicator : public ui::View {
public:
    static constexpr double kFrameInterval = 0.05;
    static constexpr int kFinCount = 12;

    explicit OVProgressIndicator(ui::Rect frame = {});
    // From an interface file: no colour until one is set.
    struct InterfaceFile {};
    OVProgressIndicator(ui::Rect frame, InterfaceFile);
    ~OVProgressIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return isAnimating_; }
    // Accepted and ignored.
    void setStyle(int) {}
    std::optional<ui::Color> strokeColor() const { return strokeColor_; }
    void setStrokeColor(ui::Color color);
    int position() const { return position_; }
    // 0.85 ^ ((i + position) mod 12).
    double alphaValueForPosition(int index) const;

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    void updateFrame();
    void stopTimer();

    std::optional<ui::Color> strokeColor_;
    int position_ = 0;
    std::vector<ui::Color> finColors_;
    bool isAnimating_ = false;
    std::shared_ptr<fnd::Timer> animationTimer_;
};
