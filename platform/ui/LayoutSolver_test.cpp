#include "platform/ui/LayoutSolver.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Relation = LayoutSolver::Relation;
using Expression = LayoutSolver::Expression;

// One box on a line: its left edge and width, and its container's width.
class LayoutSolverTest : public ::testing::Test {
protected:
    // a·x + b·y + c
    static Expression expr(LayoutSolver::Variable x, double a, LayoutSolver::Variable y, double b, double c) {
        Expression e;
        e.terms.push_back({x, a});
        if (y >= 0) {
            e.terms.push_back({y, b});
        }
        e.constant = c;
        return e;
    }
    // x = value
    int pin(LayoutSolver::Variable x, double value, double priority = LayoutSolver::kRequired) {
        return solver.addConstraint(expr(x, 1, -1, 0, -value), Relation::Equal, priority);
    }

    LayoutSolver solver;
    LayoutSolver::Variable left = solver.newVariable();
    LayoutSolver::Variable width = solver.newVariable();
    LayoutSolver::Variable container = solver.newVariable();
};

TEST_F(LayoutSolverTest, PinsBothEdgesAndCentres) {
    pin(container, 300);
    pin(left, 20);
    // left + width = container − 20
    solver.addConstraint({{{left, 1}, {width, 1}, {container, -1}}, 20}, Relation::Equal, LayoutSolver::kRequired);
    EXPECT_DOUBLE_EQ(solver.value(left), 20);
    EXPECT_DOUBLE_EQ(solver.value(width), 260);

    LayoutSolver centred;
    auto x = centred.newVariable(), w = centred.newVariable(), c = centred.newVariable();
    centred.addConstraint({{{c, 1}}, -300}, Relation::Equal, LayoutSolver::kRequired);
    centred.addConstraint({{{w, 1}}, -100}, Relation::Equal, LayoutSolver::kRequired);
    // x + w/2 = c/2
    centred.addConstraint({{{x, 1}, {w, 0.5}, {c, -0.5}}, 0}, Relation::Equal, LayoutSolver::kRequired);
    EXPECT_DOUBLE_EQ(centred.value(x), 100);
}

TEST_F(LayoutSolverTest, HigherPrioritiesWinAndInequalitiesBound) {
    pin(width, 50, 250);  // hugging-like wish
    pin(width, 120, 750); // stronger wish
    EXPECT_NEAR(solver.value(width), 120, 1e-9);
    // width <= 100 required caps it; the stronger wish gets as close as it can.
    int cap = solver.addConstraint({{{width, 1}}, -100}, Relation::LessThanOrEqual, LayoutSolver::kRequired);
    EXPECT_NEAR(solver.value(width), 100, 1e-9);
    // width >= 110 optional at a low priority loses against the required cap.
    solver.addConstraint({{{width, 1}}, -110}, Relation::GreaterThanOrEqual, 100);
    EXPECT_NEAR(solver.value(width), 100, 1e-9);
    solver.removeConstraint(cap);
    EXPECT_NEAR(solver.value(width), 120, 1e-9);
}

TEST_F(LayoutSolverTest, ConstantsMoveIncrementally) {
    pin(container, 300);
    int leftPin = pin(left, 10);
    // left + width = container  (width fills the rest)
    solver.addConstraint({{{left, 1}, {width, 1}, {container, -1}}, 0}, Relation::Equal, LayoutSolver::kRequired);
    int minimum = solver.addConstraint({{{width, 1}}, -50}, Relation::GreaterThanOrEqual, LayoutSolver::kRequired);
    struct Step {
        int id;
        double constant;
        double left;
        double width;
    };
    const Step steps[] = {
        {leftPin, -40, 40, 260},  // left = 40
        {leftPin, -250, 250, 50}, // left = 250 still leaves the minimum width
        {minimum, -20, 250, 50},  // a lower minimum changes nothing here
        {leftPin, -270, 270, 30}, // now the lower minimum allows more
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(solver.setConstant(step.id, step.constant));
        EXPECT_NEAR(solver.value(left), step.left, 1e-9);
        EXPECT_NEAR(solver.value(width), step.width, 1e-9);
    }
    // An optional wish follows its constant too.
    int wish = solver.addConstraint({{{width, 1}}, -100}, Relation::Equal, 500);
    EXPECT_NEAR(solver.value(width), 30, 1e-9); // the required left pin decides
    solver.removeConstraint(leftPin);
    EXPECT_NEAR(solver.value(width), 100, 1e-9);
    solver.setConstant(wish, -140);
    EXPECT_NEAR(solver.value(width), 140, 1e-9);
    EXPECT_NEAR(solver.value(left), 160, 1e-9);
}

TEST_F(LayoutSolverTest, UnsatisfiableRequiredConstraintsAreRefusedAndTheRestHolds) {
    pin(container, 300);
    pin(width, 100);
    solver.addConstraint({{{left, 1}, {width, 1}, {container, -1}}, 0}, Relation::Equal, LayoutSolver::kRequired);
    EXPECT_EQ(pin(width, 200), -1);
    EXPECT_EQ(solver.addConstraint({{{left, 1}}, 0}, Relation::LessThanOrEqual, LayoutSolver::kRequired), -1);
    EXPECT_NEAR(solver.value(width), 100, 1e-9);
    EXPECT_NEAR(solver.value(left), 200, 1e-9);
    EXPECT_EQ(solver.constraintCount(), 3u);

    // Moving a constant into a contradiction drops that constraint only.
    int bound = solver.addConstraint({{{left, 1}}, -150}, Relation::GreaterThanOrEqual, LayoutSolver::kRequired);
    ASSERT_NE(bound, -1);
    EXPECT_FALSE(solver.setConstant(bound, -250));
    EXPECT_FALSE(solver.hasConstraint(bound));
    EXPECT_NEAR(solver.value(left), 200, 1e-9);
    // A redundant required equality may move only to where it still agrees.
    int redundant = pin(left, 200);
    ASSERT_NE(redundant, -1);
    EXPECT_FALSE(solver.setConstant(redundant, -210));
    EXPECT_NEAR(solver.value(left), 200, 1e-9);
}

} // namespace
} // namespace ui
