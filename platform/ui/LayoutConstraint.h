#pragma once

#include "platform/ui/LayoutAttribute.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ConstraintAnimator;
class View;

// A linear relation between two views' attributes: first.attribute relation second.attribute × multiplier + constant,
// held at a priority. Views are held weakly. Activating installs the constraint on the items' nearest common
// ancestor; the constant and (optional) priorities may change at any time, and the next layout pass follows.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
    struct Key {};

public:
    // Alignment options of the visual format: bit (1 << attribute) aligns that attribute of neighbouring views.
    static constexpr uint32_t kFormatAlignAllLeft = 1u << 1;
    static constexpr uint32_t kFormatAlignAllRight = 1u << 2;
    static constexpr uint32_t kFormatAlignAllTop = 1u << 3;
    static constexpr uint32_t kFormatAlignAllBottom = 1u << 4;
    static constexpr uint32_t kFormatAlignAllLeading = 1u << 5;
    static constexpr uint32_t kFormatAlignAllTrailing = 1u << 6;
    static constexpr uint32_t kFormatAlignAllCenterX = 1u << 9;
    static constexpr uint32_t kFormatAlignAllCenterY = 1u << 10;

    static std::shared_ptr<LayoutConstraint> constraintWithItem(View* view1, LayoutAttribute attribute1,
                                                                LayoutRelation relation, View* view2,
                                                                LayoutAttribute attribute2, double multiplier,
                                                                double constant);
    // Constraints from the visual format ("H:|-0-[v]-0-|", "V:[v(64)]-15-|" …); views and metrics by name. A
    // malformed format is logged and gives no constraints.
    static std::vector<std::shared_ptr<LayoutConstraint>>
    constraintsWithVisualFormat(std::string_view format, uint32_t options, const std::map<std::string, double>& metrics,
                                const std::map<std::string, View*>& views);
    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    LayoutConstraint(Key, View* view1, LayoutAttribute attribute1, LayoutRelation relation, View* view2,
                     LayoutAttribute attribute2, double multiplier, double constant);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint&) = delete;
    LayoutConstraint& operator=(const LayoutConstraint&) = delete;

    View* firstItem() const;
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return relation_; }
    View* secondItem() const;
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double constant);
    LayoutPriority priority() const { return priority_; }
    // A required constraint stays required once installed, and an optional one optional, as on the platform.
    void setPriority(LayoutPriority priority);
    bool isActive() const;
    void setActive(bool active);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // Animates the constant within the current animation context.
    ConstraintAnimator animator();

    // For logs: "id: View(0x…).width == View(0x…).width × 1 + 10 @1000".
    std::string description() const;
    // Unique for the process; the layout engine keys its rows by it.
    uint64_t serial() const { return serial_; }
    // The view it is installed on, or nullptr.
    View* installedOn() const { return installedOn_; }

    // For views: record where the constraint is installed.
    void setInstalledOn(View* view) { installedOn_ = view; }
    // For the layout engine: a broken constraint is reported once.
    bool wasReportedBroken() const { return reportedBroken_; }
    void setReportedBroken() { reportedBroken_ = true; }

private:
    void noteChanged(bool structural);

    // Views owned by shared pointers are held weakly; others (never the toolkit's own) by plain pointers.
    std::weak_ptr<View> first_;
    std::weak_ptr<View> second_;
    View* firstRaw_;
    View* secondRaw_;
    bool firstShared_;
    bool secondShared_;
    LayoutAttribute firstAttribute_;
    LayoutRelation relation_;
    LayoutAttribute secondAttribute_;
    double multiplier_;
    double constant_;
    LayoutPriority priority_ = kLayoutPriorityRequired;
    std::string identifier_;
    View* installedOn_ = nullptr;
    bool reportedBroken_ = false;
    uint64_t serial_;
};

} // namespace ui
