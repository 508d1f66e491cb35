/*
 * Covers a constraint's life outside the solver: making it, putting it on a view or taking it off,
 * and passing changes on. Activation looks for the nearest common ancestor of the two items and
 * hands the constraint to that view, so both must already be in one tree. Being active means that
 * installedOn_ is set, which is done from outside through setInstalledOn. Changes of constant or
 * priority go to the layout engine, which ignores them while the constraint is installed nowhere.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/foundation/Log.h"
#include "platform/ui/ConstraintAnimator.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

#include <atomic>
#include <cstdio>
#include <unordered_set>

namespace ui {
namespace {

uint64_t nextSerial() {
    static std::atomic<uint64_t> serial{1};
    return serial++;
}

// Gives an empty pointer for null and also for a view that no shared pointer owns yet, such as one
// still running its constructor.
std::weak_ptr<View> weakOf(View* view) {
    return view ? view->weak_from_this() : std::weak_ptr<View>();
}

const char* attributeName(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
        return "left";
    case LayoutAttribute::Right:
        return "right";
    case LayoutAttribute::Top:
        return "top";
    case LayoutAttribute::Bottom:
        return "bottom";
    case LayoutAttribute::Leading:
        return "leading";
    case LayoutAttribute::Trailing:
        return "trailing";
    case LayoutAttribute::Width:
        return "width";
    case LayoutAttribute::Height:
        return "height";
    case LayoutAttribute::CenterX:
        return "centerX";
    case LayoutAttribute::CenterY:
        return "centerY";
    case LayoutAttribute::LastBaseline:
        return "lastBaseline";
    case LayoutAttribute::FirstBaseline:
        return "firstBaseline";
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return "notAnAttribute";
}

// The chain starts with the view itself, so if b lies inside a the answer is a. With no second
// view the constraint goes on the first view, as a plain width does.
View* commonAncestor(View* a, View* b) {
    if (!b) {
        return a;
    }
    std::unordered_set<const View*> chain;
    for (View* v = a; v; v = v->superview()) {
        chain.insert(v);
    }
    for (View* v = b; v; v = v->superview()) {
        if (chain.count(v)) {
            return v;
        }
    }
    return nullptr;
}

} // namespace

// Whether each view was shared is recorded now, because later an expired weak pointer could not
// tell a view that has died from one that was never shared. Without a second view its attribute is
// dropped.
LayoutConstraint::LayoutConstraint(Key, View* view1, LayoutAttribute attribute1, LayoutRelation relation, View* view2,
                                   LayoutAttribute attribute2, double multiplier, double constant)
    : first_(weakOf(view1)), second_(weakOf(view2)), firstRaw_(view1), secondRaw_(view2),
      firstShared_(!first_.expired()), secondShared_(!second_.expired()), firstAttribute_(attribute1),
      relation_(relation), secondAttribute_(view2 ? attribute2 : LayoutAttribute::NotAnAttribute),
      multiplier_(multiplier), constant_(constant), serial_(nextSerial()) {}

LayoutConstraint::~LayoutConstraint() = default;

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(View* view1, LayoutAttribute attribute1,
                                                                       LayoutRelation relation, View* view2,
                                                                       LayoutAttribute attribute2, double multiplier,
                                                                       double constant) {
    // make_shared needs a public constructor; the private Key type is what keeps other code from
    // calling it directly.
    return std::make_shared<LayoutConstraint>(Key{}, view1, attribute1, relation, view2, attribute2, multiplier,
                                              constant);
}

std::vector<std::shared_ptr<LayoutConstraint>>
LayoutConstraint::constraintsWithVisualFormat(std::string_view format, uint32_t options,
                                              const std::map<std::string, double>& metrics,
                                              const std::map<std::string, View*>& views) {
    auto parsed = VisualFormat::parse(format, options, metrics, views);
    if (!parsed) {
        fnd::Log::error("ui", "Unable to parse constraint format \"" + std::string(format) +
                                  "\": " + parsed.error().localizedDescription());
        return {};
    }
    return std::move(*parsed);
}

// Constraints are activated one by one in the order given. One that finds no common ancestor is
// logged and the rest still go on.
void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints) {
        c->setActive(true);
    }
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints) {
        c->setActive(false);
    }
}

// Returns nullptr once a view held weakly has died, so callers must check. A view held by plain
// pointer is returned as it was given.
View* LayoutConstraint::firstItem() const {
    return firstShared_ ? first_.lock().get() : firstRaw_;
}

View* LayoutConstraint::secondItem() const {
    return secondShared_ ? second_.lock().get() : secondRaw_;
}

void LayoutConstraint::noteChanged(bool structural) {
    LayoutEngine::constraintChanged(*this, structural);
}

void LayoutConstraint::setConstant(double constant) {
    if (constant != constant_) {
        constant_ = constant;
        // Not structural: the solver's row keeps its shape and needs just a new number.
        noteChanged(false);
    }
}

void LayoutConstraint::setPriority(LayoutPriority priority) {
    bool wasRequired = priority_ >= kLayoutPriorityRequired;
    bool required = priority >= kLayoutPriorityRequired;
    // Going from 750 to 1000 while installed is logged and leaves 750 in place; before activation
    // the same call works. Going from 750 to 250 is allowed at any time.
    if (installedOn_ && wasRequired != required) {
        fnd::Log::error("ui",
                        "A constraint cannot change between required and optional while active: " + description());
        return;
    }
    if (priority != priority_) {
        priority_ = priority;
        // Structural, because the engine has to replace the solver's row when its priority
        // differs.
        noteChanged(true);
    }
}

bool LayoutConstraint::isActive() const {
    return installedOn_ != nullptr;
}

// Asking for the state it already has does nothing. Removal goes through the view that holds it,
// so the view's list and installedOn_ change together.
void LayoutConstraint::setActive(bool active) {
    if (active == isActive()) {
        return;
    }
    if (!active) {
        installedOn_->removeConstraint(shared_from_this());
        return;
    }
    View* first = firstItem();
    View* ancestor = first ? commonAncestor(first, secondItem()) : nullptr;
    if (!ancestor) {
        fnd::Log::error("ui", "Unable to activate a constraint whose items have no common ancestor: " + description());
        return;
    }
    ancestor->addConstraint(shared_from_this());
}

ConstraintAnimator LayoutConstraint::animator() {
    return ConstraintAnimator(shared_from_this());
}

std::string LayoutConstraint::description() const {
    auto item = [](const View* v) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "View(%p)", static_cast<const void*>(v));
        return std::string(buffer);
    };
    const char* relation = relation_ == LayoutRelation::Equal             ? "=="
                           : relation_ == LayoutRelation::LessThanOrEqual ? "<="
                                                                          : ">=";
    char numbers[96];
    std::string text = identifier_.empty() ? "" : identifier_ + ": ";
    text += item(firstItem()) + "." + attributeName(firstAttribute_) + " " + relation + " ";
    if (secondAttribute_ != LayoutAttribute::NotAnAttribute) {
        // The sign is not folded into the text: a constant of -8 prints as "* 1 + -8".
        std::snprintf(numbers, sizeof numbers, " * %g + %g", multiplier_, constant_);
        text += item(secondItem()) + "." + attributeName(secondAttribute_) + numbers;
    } else {
        std::snprintf(numbers, sizeof numbers, "%g", constant_);
        text += numbers;
    }
    std::snprintf(numbers, sizeof numbers, " @%g", static_cast<double>(priority_));
    return text + numbers;
}

} // namespace ui
