/*
 * Turns the constraints in a view tree into frames with a linear solver kept by the tree's root.
 * Changes only mark the root; layoutIfNeeded later solves, sets the frames and runs the views'
 * layout methods, repeating if those marked the root again. A full solve gathers the tree, picks
 * the views involved, describes the rows wanted and hands the solver the differences. While
 * gStructure stands still, a quick pass rewrites constants instead. Positions are solved in points
 * down from the root's top and turned into window coordinates at the end.
 */
#include "platform/ui/LayoutEngine.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace ui {
namespace {

using Relation = LayoutSolver::Relation;
using Variable = LayoutSolver::Variable;

// Frames the engine sets do not ask for another solve.
bool gApplying = false;
// Layout methods may change constraints or frames and so ask for another solve; the bound stops
// two that keep undoing each other from looping forever. A mark still set after four passes waits
// for the next layoutIfNeeded.
constexpr int kMaxPasses = 4;
// Moves on whenever what takes part in layout changes (constraints, views, masks, intrinsic sizes, priorities), so
// that a pass where only constants and frames moved can skip looking for what changed.
uint64_t gStructure = 1;

// The topmost view's item holds the solver and the needsSolve mark for the whole tree.
View& rootOf(View& view) {
    View* root = &view;
    while (root->superview()) {
        root = root->superview();
    }
    return *root;
}

// The counter moves before the gApplying test, so a structural change made while frames are being
// set still rules out the next quick pass, though it does not mark the root. gStructure is shared
// by all trees: a change in one window also costs the others a full pass at their next solve.
void markRoot(View& view, bool structural = false) {
    if (structural) {
        ++gStructure;
    }
    if (gApplying) {
        return;
    }
    View& root = rootOf(view);
    root.layoutItem().needsSolve = true;
    if (root.window()) {
        if (auto application = Application::sharedPointer()) {
            application->scheduleDisplay();
        }
    }
}

// A view without a layout item counts as placed by its frame, so asking does not create an item.
bool translates(const View& view) {
    const LayoutItem* item = view.existingLayoutItem();
    return !item || item->translatesAutoresizingMask;
}

// A view placed by its frame and named by no constraint: the solver holds nothing of its own sizes.
bool placedByFrameAlone(const View& view) {
    const LayoutItem* item = view.existingLayoutItem();
    return !item || (item->translatesAutoresizingMask && !item->namedByConstraint);
}

// Views placed by their frames that no constraint holds or names: a full pass would leave them out (it involves only
// the views constraints touch, and the translating views between those and a moved ancestor), so such a subtree
// joining or leaving the tree changes nothing the solver holds.
bool outsideConstraints(const View& view) {
    const LayoutItem* item = view.existingLayoutItem();
    if (!placedByFrameAlone(view) || (item && !item->constraints.empty())) {
        return false;
    }
    // The whole subtree must qualify, since one named view deep inside is enough to bring rows
    // into the solver.
    for (const auto& subview : view.subviews()) {
        if (!outsideConstraints(*subview)) {
            return false;
        }
    }
    return true;
}

// Σ coefficient·variable + constant, built up term by term: a handful of terms, kept without allocating.
struct Linear {
    // The longest expression built here has four terms: two attributes, each of at most a position
    // and a length. Pins have at most three.
    static constexpr size_t kCapacity = 8;
    std::array<LayoutSolver::Term, kCapacity> terms{};
    size_t count = 0;
    double constant = 0.0;

    // Terms on the same variable are merged. A view's centerX set against its own left gives x +
    // 0.5w - x, which leaves x with coefficient 0 for normalize to drop.
    void add(Variable v, double k) {
        for (size_t i = 0; i < count; ++i) {
            if (terms[i].variable == v) {
                terms[i].coefficient += k;
                return;
            }
        }
        if (count < kCapacity) {
            terms[count++] = {v, k};
        }
    }
    // Sorted by variable, zero terms dropped, so that equal expressions compare equal.
    void normalize() {
        auto end = std::remove_if(terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(count),
                                  [](const auto& t) { return t.coefficient == 0.0; });
        count = static_cast<size_t>(end - terms.begin());
        std::sort(terms.begin(), end, [](const auto& a, const auto& b) { return a.variable < b.variable; });
    }
    std::vector<LayoutSolver::Term> vector() const {
        return {terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(count)};
    }
    // Call it on normalized expressions: order and exact coefficients both count.
    bool sameTerms(const std::vector<LayoutSolver::Term>& other) const {
        return std::equal(
            terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(count), other.begin(), other.end(),
            [](const auto& x, const auto& y) { return x.variable == y.variable && x.coefficient == y.coefficient; });
    }
};

// One axis of a translating view below a view the solver moves: lead margin, size and trail margin as
// alpha + beta·(superview length), shared among the flexible parts as the autoresizing rules share a change.
struct Part {
    double alpha;
    double beta;
};

// With L the superview's length, fixed parts keep their length and flexible ones share L minus the
// fixed sum in proportion to their present lengths. For a fixed lead of 10, a size of 60 and a
// trail of 30, both flexible, the shares are 2/3 and 1/3; when L grows from 100 to 190 the size
// becomes 120 and the trail 60.
std::array<Part, 3> axisParts(double lead, double size, double trail, bool leadFlex, bool sizeFlex, bool trailFlex) {
    const double a[3] = {lead, size, trail};
    const bool flex[3] = {leadFlex, sizeFlex, trailFlex};
    int count = static_cast<int>(leadFlex) + static_cast<int>(sizeFlex) + static_cast<int>(trailFlex);
    // With nothing flexible, lead and size stand and the trail takes up the rest: 10 and 50 give a
    // trail of L - 60.
    if (count == 0) {
        return {Part{lead, 0}, Part{size, 0}, Part{-(lead + size), 1}};
    }
    double fixed = 0, flexible = 0;
    for (int i = 0; i < 3; ++i) {
        (flex[i] ? flexible : fixed) += a[i];
    }
    std::array<Part, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        if (!flex[i]) {
            parts[i] = {a[i], 0};
        } else {
            // Flexible parts with no length to measure by share equally, which also avoids
            // dividing by zero.
            double k = flexible > 0 ? a[i] / flexible : 1.0 / count;
            parts[i] = {-k * fixed, k};
        }
    }
    return parts;
}

using Variables = std::array<Variable, 4>; // x, y, width, height

// The four equations holding a translating view: where its frame puts it, or (below a view the solver moves) where
// its mask puts it relative to its superview's variables.
std::array<Linear, 4> pinsFor(View& v, View* superview, double rootTop, const Variables& own, const Variables& parent) {
    std::array<Linear, 4> pins;
    if (!superview) {
        // Not relative to a moved view: each variable equals what the frame says now. Window y
        // grows upward and the solver's downward, so a view whose top is at 150 under a root top
        // of 200 gets y = 50.
        Rect wr = v.transformToWindow().applyToRect(v.bounds());
        const double values[4] = {wr.minX(), rootTop - wr.maxY(), wr.width(), wr.height()};
        for (size_t i = 0; i < 4; ++i) {
            pins[i].add(own[i], 1);
            pins[i].constant = -values[i];
        }
    } else {
        Rect f = v.frame();
        Size ss = superview->frame().size;
        Point bo = superview->bounds().origin;
        uint32_t mask = v.autoresizingMask();
        auto x = axisParts(f.minX(), f.width(), ss.width - f.maxX(), mask & View::kMinXMargin,
                           mask & View::kWidthSizable, mask & View::kMaxXMargin);
        auto y = axisParts(f.minY(), f.height(), ss.height - f.maxY(), mask & View::kMinYMargin,
                           mask & View::kHeightSizable, mask & View::kMaxYMargin);
        // The solver wants the distance from the superview's top. In a flipped superview that is
        // the lead margin, otherwise the trail margin; the bounds origin shifts it in opposite
        // directions.
        Part top = superview->isFlipped() ? Part{y[0].alpha - bo.y, y[0].beta} : Part{y[2].alpha + bo.y, y[2].beta};
        const Part parts[4] = {{x[0].alpha - bo.x, x[0].beta}, top, x[1], y[1]};
        // Each pin reads own - parent origin - beta·(parent length) - alpha = 0, with the origin
        // only for x and y. The index picks the parent's width for x and width, and its height for
        // y and height.
        for (size_t i = 0; i < 4; ++i) {
            pins[i].add(own[i], 1);
            if (i < 2) {
                pins[i].add(parent[i], -1);
            }
            pins[i].add(parent[i < 2 ? i + 2 : i], -parts[i].beta);
            pins[i].constant = -parts[i].alpha;
        }
    }
    for (Linear& l : pins) {
        l.normalize();
    }
    return pins;
}

Relation solverRelation(LayoutRelation relation) {
    switch (relation) {
    case LayoutRelation::LessThanOrEqual:
        return Relation::LessThanOrEqual;
    case LayoutRelation::GreaterThanOrEqual:
        return Relation::GreaterThanOrEqual;
    case LayoutRelation::Equal:
        break;
    }
    return Relation::Equal;
}

// The source is null for pins and intrinsic sizes, so only constraints made by users are logged,
// each once in its life.
void report(LayoutConstraint* constraint) {
    if (constraint && !constraint->wasReportedBroken()) {
        constraint->setReportedBroken();
        fnd::Log::error("ui", "Unable to simultaneously satisfy constraints; breaking " + constraint->description());
    }
}

void runLayoutMethods(View& view) {
    if (LayoutItem* item = view.existingLayoutItem(); item && item->needsLayout) {
        // Cleared before the call, so that a view asking for layout from within its own layout
        // method keeps the new mark.
        item->needsLayout = false;
        view.layout();
    }
    // A copy, because a layout method may add or remove subviews while this loop runs.
    auto subviews = view.subviews();
    for (auto& subview : subviews) {
        runLayoutMethods(*subview);
    }
}

} // namespace

// One row wanted in the solver. The key is the kind, a serial and an index; the kind keeps the
// serials of constraints and those of views apart. Rows the engine makes for itself have no
// source.
struct LayoutEngine::Desired {
    Key key;
    Linear linear;
    Relation relation;
    double priority;
    LayoutConstraint* source;
};

LayoutEngine::LayoutEngine() = default;
LayoutEngine::~LayoutEngine() = default;

// --- Hooks for views -----------------------------------------------------------------------------------------------

void LayoutEngine::setNeedsLayout(View& view, bool needsLayout) {
    if (!needsLayout) {
        if (LayoutItem* item = view.existingLayoutItem()) {
            item->needsLayout = false;
        }
        return;
    }
    // Both marks are needed: layoutIfNeeded reaches the layout methods only by way of a root that
    // needs solving.
    view.layoutItem().needsLayout = true;
    markRoot(view, true);
}

// Whichever view asks, the whole tree is solved from its root.
void LayoutEngine::layoutIfNeeded(View& view) {
    View& root = rootOf(view);
    LayoutItem& item = root.layoutItem();
    for (int pass = 0; pass < kMaxPasses && item.needsSolve; ++pass) {
        // Cleared before the work, so that a mark set by a layout method below survives and brings
        // another pass.
        item.needsSolve = false;
        if (!item.engine) {
            item.engine = std::make_unique<LayoutEngine>();
        }
        item.engine->solve(root);
        runLayoutMethods(root);
    }
}

void LayoutEngine::intrinsicSizeChanged(View& view) {
    view.layoutItem().needsLayout = true;
    // Only the views the constraints place, or whose baselines they name, bring their sizes into the solution.
    markRoot(view, !placedByFrameAlone(view));
}

void LayoutEngine::viewGeometryChanged(View& view, bool sizeChanged) {
    if (sizeChanged) {
        view.layoutItem().needsLayout = true;
    }
    // Not structural: frames reach the solver through the constants of pins, and quickPass itself
    // notices when a moved frame changes a pin's coefficients.
    markRoot(view);
}

void LayoutEngine::viewWasAdded(View& view) {
    // The view must already have its superview, since the root is found by climbing from the view.
    markRoot(view, !outsideConstraints(view));
}

void LayoutEngine::viewWillBeRemoved(View& view) {
    // Such a subtree holds no constraint and none has named its views, so there is nothing to take
    // out.
    if (outsideConstraints(view)) {
        markRoot(view);
        return;
    }
    auto refersInside = [&](const LayoutConstraint& c) {
        View* first = c.firstItem();
        View* second = c.secondItem();
        return (first && first->isDescendantOf(&view)) || (second && second->isDescendantOf(&view));
    };
    auto refersOutside = [&](const LayoutConstraint& c) {
        View* first = c.firstItem();
        View* second = c.secondItem();
        return (first && !first->isDescendantOf(&view)) || (second && !second->isDescendantOf(&view));
    };
    // Must run while the view is still attached, since it climbs the superviews. Constraints held
    // above that name a view inside go here; those held inside that name a view outside go in the
    // next loop. Those held and named wholly inside stay with the subtree.
    for (View* ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (LayoutItem* item = ancestor->existingLayoutItem()) {
            // A copy, because uninstalling erases from the item's own list.
            auto constraints = item->constraints;
            for (auto& c : constraints) {
                if (refersInside(*c)) {
                    ancestor->removeConstraint(c);
                }
            }
        }
    }
    std::vector<View*> stack{&view};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (LayoutItem* item = v->existingLayoutItem()) {
            auto constraints = item->constraints;
            for (auto& c : constraints) {
                if (refersOutside(*c)) {
                    v->removeConstraint(c);
                }
            }
        }
        for (auto& s : v->subviews()) {
            stack.push_back(s.get());
        }
    }
    markRoot(view, true);
}

void LayoutEngine::install(View& view, const std::shared_ptr<LayoutConstraint>& constraint) {
    if (!constraint) {
        return;
    }
    // A constraint sits in one view's list at a time: the same view again is a no-op, another view
    // gives it up first.
    if (View* current = constraint->installedOn()) {
        if (current == &view) {
            return;
        }
        current->removeConstraint(constraint);
    }
    view.layoutItem().constraints.push_back(constraint);
    constraint->setInstalledOn(&view);
    // uninstall does not clear this flag, so a view once named goes on counting as concerned,
    // which errs towards a full pass.
    for (View* named : {constraint->firstItem(), constraint->secondItem()}) {
        if (named) {
            named->layoutItem().namedByConstraint = true;
        }
    }
    markRoot(view, true);
}

void LayoutEngine::uninstall(View& view, const std::shared_ptr<LayoutConstraint>& constraint) {
    LayoutItem* item = view.existingLayoutItem();
    // A removal asked of a view that does not hold the constraint changes nothing.
    if (!item || !constraint || constraint->installedOn() != &view) {
        return;
    }
    // A second owner keeps the constraint alive while the list drops its own.
    auto keep = constraint;
    auto& list = item->constraints;
    list.erase(std::remove(list.begin(), list.end(), constraint), list.end());
    constraint->setInstalledOn(nullptr);
    markRoot(view, true);
}

void LayoutEngine::constraintChanged(const LayoutConstraint& constraint, bool structural) {
    // An inactive constraint needs no mark; its current values are read when it is installed.
    if (View* view = constraint.installedOn()) {
        markRoot(*view, structural);
    }
}

// --- Solving -------------------------------------------------------------------------------------------------------

LayoutEngine::Vars& LayoutEngine::varsFor(View& view) {
    // Variables are created on first use and found again by serial, so a view keeps the same four
    // from one pass to the next.
    uint64_t serial = view.layoutItem().serial;
    auto it = vars_.find(serial);
    if (it == vars_.end()) {
        Vars v{solver_.newVariable(), solver_.newVariable(), solver_.newVariable(), solver_.newVariable()};
        it = vars_.emplace(serial, v).first;
    }
    return it->second;
}

namespace {

// The solver's constant of a user constraint: its own, moved by where the baselines it names sit in their views.
double userConstant(const LayoutConstraint& c) {
    // Must give the same number that describeConstraints builds. For a first baseline 12 points
    // from the top and a constant of 5, both come to 12 - 5 = 7.
    auto shift = [](View* v, LayoutAttribute a) {
        return v && a == LayoutAttribute::FirstBaseline ? v->firstBaselinePosition().fromTop : 0.0;
    };
    return shift(c.firstItem(), c.firstAttribute()) - c.multiplier() * shift(c.secondItem(), c.secondAttribute()) -
           c.constant();
}

} // namespace

// Updates the constants of the rows the last full pass left, then places the views. Returns false
// when that is not enough, and the caller must then run a full pass.
bool LayoutEngine::quickPass(View& root) {
    // This test comes first because users_ holds plain pointers to constraints: uninstalling one
    // moves gStructure on, and the stale list is then not read.
    if (generation_ != gStructure || root_ != &root) {
        return false;
    }
    for (const auto& [constraint, installed] : users_) {
        double constant = userConstant(*constraint);
        if (installed->constant != constant) {
            if (!solver_.setConstant(installed->id, constant)) {
                generation_ = 0; // the full pass reports and records what broke
                return false;
            }
            // The record has to follow the solver, since installDifferences compares against it
            // later.
            installed->constant = constant;
        }
    }
    double rootTop = root.transformToWindow().applyToRect(root.bounds()).maxY();
    for (const Pinned& p : pinned_) {
        View* superview = p.relative ? p.view->superview() : nullptr;
        Vars own = varsFor(*p.view);
        // pinsFor does not read the parent's variables when there is no superview, so these
        // numbers are only placeholders.
        Vars parent = superview ? varsFor(*superview) : Vars{-1, -1, -1, -1};
        auto pins = pinsFor(*p.view, superview, rootTop, {own.x, own.y, own.w, own.h},
                            {parent.x, parent.y, parent.w, parent.h});
        for (size_t i = 0; i < 4; ++i) {
            Installed* installed = p.installed[i];
            if (!pins[i].sameTerms(installed->terms)) {
                generation_ = 0; // the mask shares a change differently now: a full pass rebuilds the pin
                return false;
            }
            if (installed->constant != pins[i].constant) {
                if (!solver_.setConstant(installed->id, pins[i].constant)) {
                    generation_ = 0;
                    return false;
                }
                installed->constant = pins[i].constant;
            }
        }
    }
    // Runs even when no constant moved, so a placed view whose frame was set elsewhere is put
    // back.
    apply(root, placed_);
    return true;
}

struct LayoutEngine::Pass {
    // The tree, in drawing order, with each view's depth, and the constraints installed in it.
    std::vector<std::pair<View*, int>> tree;
    // Also serves as the test of whether a view belongs to this tree.
    std::unordered_map<const View*, int> depth;
    std::vector<LayoutConstraint*> constraints;
    // The constraints whose views are all in the tree, and the views they touch.
    std::vector<LayoutConstraint*> usable;
    std::vector<View*> involved;
    // The set keeps a view from being entered twice; the vector beside it keeps the order and can
    // grow while it is walked.
    std::unordered_set<const View*> involvedSet;
    // Translating views laid out relative to a superview that moves.
    std::unordered_set<const View*> relative;
    std::vector<Desired> desired;
    std::vector<std::pair<View*, int>> placed;
    std::vector<Pinned> pinned;
};

void LayoutEngine::solve(View& root) {
    if (quickPass(root)) {
        return;
    }
    ++fullPasses_;
    Pass pass;
    gatherTree(root, pass);
    // Without constraints there is nothing to solve, unless rows from an earlier pass remain; then
    // the steps below run once more to take them out.
    if (pass.constraints.empty() && installed_.empty()) {
        return;
    }
    findInvolvedViews(pass);
    describeConstraints(root, pass);
    installDifferences(pass);
    rememberForQuickPasses(root, pass);
    apply(root, pass.placed);
}

void LayoutEngine::gatherTree(View& root, Pass& pass) {
    std::vector<std::pair<View*, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [v, d] = stack.back();
        stack.pop_back();
        pass.tree.push_back({v, d});
        pass.depth[v] = d;
        if (const LayoutItem* item = v->existingLayoutItem()) {
            for (auto& c : item->constraints) {
                pass.constraints.push_back(c.get());
            }
        }
        const auto& subviews = v->subviews();
        // Pushed in reverse, so that the first subview is popped first and the tree comes out in
        // drawing order.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            stack.push_back({it->get(), d + 1});
        }
    }
}

void LayoutEngine::findInvolvedViews(Pass& pass) {
    auto inTree = [&](const View* v) { return pass.depth.count(v) != 0; };

    // Views the constraints touch, and the translating views above them that a moved ancestor carries along.
    auto involve = [&](View* v) {
        if (v && pass.involvedSet.insert(v).second) {
            pass.involved.push_back(v);
        }
    };
    for (LayoutConstraint* c : pass.constraints) {
        View* first = c->firstItem();
        View* second = c->secondItem();
        // A constraint whose first view has died, or that names a view outside this tree, is left
        // out of the pass but stays installed.
        if (!first || !inTree(first) || (second && !inTree(second))) {
            continue;
        }
        pass.usable.push_back(c);
        involve(first);
        involve(second);
    }
    auto movedAncestor = [&](const View* v) {
        for (const View* a = v->superview(); a; a = a->superview()) {
            if (!translates(*a) && pass.involvedSet.count(a)) {
                return true;
            }
        }
        return false;
    };
    // Walked by index because involve appends to the vector. If a label sits in a box placed by
    // its frame, inside a panel the solver moves, the label brings in the box and the box is then
    // found relative to the panel. Without a row of its own, the box's variables would be free.
    for (size_t i = 0; i < pass.involved.size(); ++i) {
        View* v = pass.involved[i];
        if (translates(*v) && v->superview() && movedAncestor(v)) {
            pass.relative.insert(v);
            involve(v->superview());
        }
    }
}

// What the solver should hold: each placed view's intrinsic size as hugging and compression resistance, the pins
// of views laid out by their frames, and the users' constraints.
void LayoutEngine::describeConstraints(View& root, Pass& pass) {
    Rect rootRect = root.transformToWindow().applyToRect(root.bounds());
    double rootTop = rootRect.maxY();
    auto varsOf = [&](View& view) {
        Vars vars = varsFor(view);
        return Variables{vars.x, vars.y, vars.w, vars.h};
    };
    for (View* v : pass.involved) {
        Vars vars = varsFor(*v);
        uint64_t serial = v->layoutItem().serial;
        auto add = [&](KeyKind kind, int index, Linear linear, Relation relation, double priority) {
            pass.desired.push_back({{kind, serial, index}, std::move(linear), relation, priority, nullptr});
        };
        if (!translates(*v)) {
            // The depth is kept because apply must set outer frames before inner ones.
            pass.placed.push_back({v, pass.depth[v]});
            Size intrinsic = v->intrinsicContentSize();
            const LayoutItem& item = v->layoutItem();
            const Variable axis[2] = {vars.w, vars.h};
            const double length[2] = {intrinsic.width, intrinsic.height};
            for (int a = 0; a < 2; ++a) {
                // A negative length means no intrinsic size on this axis, so neither row is made.
                if (length[a] < 0) {
                    continue;
                }
                Linear l;
                l.add(axis[a], 1);
                l.constant = -length[a];
                // An intrinsic width of 80 becomes w - 80 <= 0 at the hugging priority and w - 80
                // >= 0 at the resistance priority; when something must give, the lower of the two
                // yields first.
                add(KeyKind::Hug, a, l, Relation::LessThanOrEqual, item.hugging[a]);
                add(KeyKind::Resist, a, l, Relation::GreaterThanOrEqual, item.compressionResistance[a]);
            }
        } else {
            View* superview = pass.relative.count(v) ? v->superview() : nullptr;
            auto pins = pinsFor(*v, superview, rootTop, varsOf(*v), superview ? varsOf(*superview) : Variables{});
            for (int i = 0; i < 4; ++i) {
                add(KeyKind::Pin, i, pins[static_cast<size_t>(i)], Relation::Equal, LayoutSolver::kRequired);
            }
            // The pointers to the installed rows are filled in by rememberForQuickPasses, once the
            // rows exist.
            pass.pinned.push_back({v, superview != nullptr, {}});
        }
    }
    // Adds k times an attribute to the expression, written in x, y, w and h. As y grows downward,
    // the bottom is y + h.
    auto attribute = [&](View* v, LayoutAttribute a, double k, Linear& l) {
        Vars vars = varsFor(*v);
        switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
            l.add(vars.x, k);
            break;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
            l.add(vars.x, k);
            l.add(vars.w, k);
            break;
        case LayoutAttribute::Top:
            l.add(vars.y, k);
            break;
        case LayoutAttribute::Bottom:
        case LayoutAttribute::LastBaseline:
            l.add(vars.y, k);
            l.add(vars.h, k);
            break;
        case LayoutAttribute::FirstBaseline: {
            // The baseline lies fromTop + ofHeight·h below the view's top: with 3 and 0.5, a view
            // 20 points high has it at 13.
            View::BaselinePosition baseline = v->firstBaselinePosition();
            l.add(vars.y, k);
            l.add(vars.h, k * baseline.ofHeight);
            l.constant += k * baseline.fromTop;
            break;
        }
        case LayoutAttribute::Width:
            l.add(vars.w, k);
            break;
        case LayoutAttribute::Height:
            l.add(vars.h, k);
            break;
        case LayoutAttribute::CenterX:
            l.add(vars.x, k);
            l.add(vars.w, 0.5 * k);
            break;
        case LayoutAttribute::CenterY:
            l.add(vars.y, k);
            l.add(vars.h, 0.5 * k);
            break;
        case LayoutAttribute::NotAnAttribute:
            break;
        }
    };
    for (LayoutConstraint* c : pass.usable) {
        Linear l;
        attribute(c->firstItem(), c->firstAttribute(), 1.0, l);
        // The second side goes in negated, so a width equal to twice another plus 10 becomes w1 -
        // 2·w2 - 10 = 0.
        if (View* second = c->secondItem(); second && c->secondAttribute() != LayoutAttribute::NotAnAttribute) {
            attribute(second, c->secondAttribute(), -c->multiplier(), l);
        }
        l.constant -= c->constant();
        pass.desired.push_back({{KeyKind::User, c->serial(), 0},
                                std::move(l),
                                solverRelation(c->relation()),
                                std::min<double>(c->priority(), LayoutSolver::kRequired),
                                c});
    }
}

void LayoutEngine::installDifferences(Pass& pass) {
    // Hand the solver the differences: first what went or changed shape, then what is new or moved.
    for (Desired& d : pass.desired) {
        // Normalized first, because the stored terms are compared one by one in order.
        d.linear.normalize();
    }
    // Sorted by key for the binary search in find.
    std::sort(pass.desired.begin(), pass.desired.end(),
              [](const Desired& x, const Desired& y) { return x.key < y.key; });
    auto find = [&](const Key& key) -> const Desired* {
        auto it = std::lower_bound(pass.desired.begin(), pass.desired.end(), key,
                                   [](const Desired& d, const Key& k) { return d.key < k; });
        return it != pass.desired.end() && it->key == key ? &*it : nullptr;
    };
    bool removed = false;
    for (auto it = installed_.begin(); it != installed_.end();) {
        const Desired* match = find(it->first);
        bool keep = match && match->linear.sameTerms(it->second.terms) && it->second.relation == match->relation &&
                    it->second.priority == match->priority;
        if (!keep) {
            // Old rows leave before new ones arrive; otherwise a new required row could clash with
            // one that is about to go.
            solver_.removeConstraint(it->second.id);
            it = installed_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) {
        broken_.clear(); // room may have been made for what was refused before
    }
    for (const Desired& d : pass.desired) {
        double constant = d.linear.constant;
        if (auto it = installed_.find(d.key); it != installed_.end()) {
            // The shape is unchanged here, so a new constant is enough and the solver keeps its
            // row.
            if (it->second.constant != constant) {
                if (solver_.setConstant(it->second.id, constant)) {
                    it->second.constant = constant;
                } else {
                    installed_.erase(it);
                    broken_[d.key] = {d.linear.vector(), constant};
                    report(d.source);
                }
            }
            continue;
        }
        // A row refused before is not offered again while its terms and constant stay the same,
        // unless a removal above has emptied broken_.
        if (auto it = broken_.find(d.key);
            it != broken_.end() && d.linear.sameTerms(it->second.first) && it->second.second == constant) {
            continue;
        }
        auto terms = d.linear.vector();
        LayoutSolver::ConstraintId id = solver_.addConstraint({terms, constant}, d.relation, d.priority);
        // A negative id means that the solver refused the row. It is remembered as broken, and the
        // rest of the rows still go in.
        if (id < 0) {
            broken_[d.key] = {std::move(terms), constant};
            report(d.source);
            continue;
        }
        broken_.erase(d.key);
        installed_[d.key] = {id, std::move(terms), d.relation, d.priority, constant};
    }
    // Forget refusals of rows nobody wants any more, so that a row coming back later is tried
    // afresh.
    for (auto it = broken_.begin(); it != broken_.end();) {
        it = find(it->first) ? std::next(it) : broken_.erase(it);
    }
}

void LayoutEngine::rememberForQuickPasses(View& root, const Pass& pass) {
    // Remember what a pass that only moves constants and frames needs.
    generation_ = gStructure;
    // Called after installDifferences, because the lists below point into installed_. A later full
    // pass may erase those entries, so it rebuilds the lists from empty.
    root_ = &root;
    users_.clear();
    pinned_.clear();
    placed_ = pass.placed;
    for (const Desired& d : pass.desired) {
        if (std::get<0>(d.key) != KeyKind::User) {
            continue;
        }
        auto it = installed_.find(d.key);
        if (it == installed_.end()) {
            generation_ = 0; // something is broken: look again each time
            break;
        }
        users_.push_back({d.source, &it->second});
    }
    for (Pinned p : pass.pinned) {
        uint64_t serial = p.view->layoutItem().serial;
        for (int i = 0; i < 4; ++i) {
            auto it = installed_.find({KeyKind::Pin, serial, i});
            if (it == installed_.end()) {
                // gStructure starts at 1 and only counts up, so 0 never matches it and quickPass
                // turns back before reading an incomplete pin.
                generation_ = 0;
                break;
            }
            p.installed[static_cast<size_t>(i)] = &it->second;
        }
        pinned_.push_back(p);
    }
    std::unordered_set<uint64_t> used;
    for (View* v : pass.involved) {
        used.insert(v->existingLayoutItem()->serial);
    }
    // Variables of views no longer involved are dropped here, after the rows that named them have
    // been removed.
    for (auto it = vars_.begin(); it != vars_.end();) {
        it = used.count(it->first) ? std::next(it) : vars_.erase(it);
    }
}

void LayoutEngine::apply(View& root, const std::vector<std::pair<View*, int>>& placed) {
    auto ordered = placed;
    // Outer views first: each frame is worked out through its superview's transform, which must
    // already be the new one.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    double scale = root.window() ? root.window()->backingScaleFactor() : 1.0;
    auto snap = [scale](double v) { return std::round(v * scale) / scale; };
    double rootTop = root.transformToWindow().applyToRect(root.bounds()).maxY();
    gApplying = true;
    for (auto [view, d] : ordered) {
        const Vars& v = vars_.at(view->layoutItem().serial);
        double x = solver_.value(v.x), y = solver_.value(v.y);
        // The solver may give a negative length, which a frame must not have.
        double w = std::max(0.0, solver_.value(v.w)), h = std::max(0.0, solver_.value(v.h));
        // Edges are rounded, not lengths, so views that touch still touch. At scale 1, x = 10.4
        // and w = 20.4 give edges 10 and 31; a neighbour starting at 30.8 also starts at 31, where
        // a rounded width of 20 would leave a gap.
        double minX = snap(x), maxX = snap(x + w);
        // Back from downward y to the window's upward y; the top edge comes from y alone and the
        // bottom from y + h.
        double maxY = snap(rootTop - y), minY = snap(rootTop - y - h);
        Rect inWindow(minX, minY, maxX - minX, maxY - minY);
        View* superview = view->superview();
        Rect frame = superview ? superview->transformToWindow().inverted().applyToRect(inWindow) : inWindow;
        view->setFrame(frame);
    }
    gApplying = false;
}

} // namespace ui
