#pragma once

#include <memory>
#include <string>

namespace ui {

class View;

// One item of a Touch Bar: its identifier, the view it shows (a custom item's button, slider or scrolling row) and
// how readily the bar drops it when short of room.
class TouchBarItem {
public:
    static constexpr float kVisibilityPriorityLow = -1000.0f;
    static constexpr float kVisibilityPriorityNormal = 0.0f;
    static constexpr float kVisibilityPriorityHigh = 1000.0f;

    explicit TouchBarItem(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~TouchBarItem() = default;
    TouchBarItem(const TouchBarItem&) = delete;
    TouchBarItem& operator=(const TouchBarItem&) = delete;

    const std::string& identifier() const { return identifier_; }
    float visibilityPriority() const { return visibilityPriority_; }
    void setVisibilityPriority(float priority) { visibilityPriority_ = priority; }
    const std::shared_ptr<View>& view() const { return view_; }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    const std::string& customizationLabel() const { return customizationLabel_; }
    void setCustomizationLabel(std::string label) { customizationLabel_ = std::move(label); }

private:
    std::string identifier_;
    float visibilityPriority_ = kVisibilityPriorityNormal;
    std::shared_ptr<View> view_;
    std::string customizationLabel_;
};

} // namespace ui
