#pragma once

#include "platform/ui/LayoutSolver.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace ui {

class LayoutConstraint;
class View;

// Places the views of one view tree by their constraints. The root of the tree (a window's frame view, or the top of
// a tree outside windows) owns the engine; the solver's tableau is kept from pass to pass, and each pass hands it
// only what changed: a moved constant, a new or removed constraint, a view that changed its frame.
//
// Variables are each involved view's left, top, width and height in the root's space with y growing downward, as
// constraint constants are. Views that translate their autoresizing masks are held where their frame puts them (or,
// below a view the constraints move, where their mask puts them); views that do not are placed by the solution, so
// their constraints (with their intrinsic sizes) must determine them, as on the platform.
class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // What views call.
    static void setNeedsLayout(View& view, bool needsLayout);
    static void intrinsicSizeChanged(View& view);
    // Solves the tree the view is in if anything changed, sets the frames, then runs layout() where it is due.
    static void layoutIfNeeded(View& view);
    static void viewGeometryChanged(View& view, bool sizeChanged);
    static void viewWasAdded(View& view);
    // Deactivates the constraints that tie the leaving subtree to the rest.
    static void viewWillBeRemoved(View& view);
    static void install(View& view, const std::shared_ptr<LayoutConstraint>& constraint);
    static void uninstall(View& view, const std::shared_ptr<LayoutConstraint>& constraint);
    // A constant moved, or (structural) something else, such as the priority.
    static void constraintChanged(const LayoutConstraint& constraint, bool structural);

    // One pass over the tree under `root`.
    void solve(View& root);
    // Constraints the solver holds now (user constraints, pins, intrinsic sizes and stays).
    size_t solverConstraintCount() const { return solver_.constraintCount(); }
    // Passes that gathered the whole tree again, rather than handing the solver moved constants alone.
    uint64_t fullPassCount() const { return fullPasses_; }

private:
    enum class KeyKind : uint8_t { Pin, User, Hug, Resist };
    using Key = std::tuple<KeyKind, uint64_t, int>;
    struct Desired;
    struct Installed {
        LayoutSolver::ConstraintId id;
        std::vector<LayoutSolver::Term> terms;
        LayoutSolver::Relation relation;
        double priority;
        double constant;
    };
    struct Vars {
        LayoutSolver::Variable x, y, w, h;
    };

    struct Pinned {
        View* view;
        bool relative;
        std::array<Installed*, 4> installed{};
    };

    Vars& varsFor(View& view);
    // Only constants and frames moved since the last full pass: hand the solver the new constants alone.
    // A full pass, phase by phase.
    struct Pass;
    void gatherTree(View& root, Pass& pass);
    void findInvolvedViews(Pass& pass);
    void describeConstraints(View& root, Pass& pass);
    void installDifferences(Pass& pass);
    void rememberForQuickPasses(View& root, const Pass& pass);
    bool quickPass(View& root);
    void apply(View& root, const std::vector<std::pair<View*, int>>& placed);

    LayoutSolver solver_;
    std::map<uint64_t, Vars> vars_;
    std::map<Key, Installed> installed_;
    // Required constraints the solver refused, with what they were, so they are not retried unchanged.
    std::map<Key, std::pair<std::vector<LayoutSolver::Term>, double>> broken_;
    // What the last full pass found.
    uint64_t generation_ = 0;
    View* root_ = nullptr;
    std::vector<std::pair<LayoutConstraint*, Installed*>> users_;
    std::vector<Pinned> pinned_;
    std::vector<std::pair<View*, int>> placed_;
    uint64_t fullPasses_ = 0;
};

} // namespace ui
