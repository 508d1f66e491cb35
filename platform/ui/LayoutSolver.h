#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ui {

// An incremental solver for linear equalities and inequalities with priorities, in the manner of Cassowary: a
// simplex tableau kept between calls, so that adding, removing or re-weighting one constraint, or changing its
// constant, costs a few pivots rather than a fresh solve. Priority 1000 is required; lower priorities are weighted
// (each 100 points weighs ten times more) and violated as little as their weights allow.
class LayoutSolver {
public:
    using Variable = int;
    using ConstraintId = int;

    enum class Relation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };
    static constexpr double kRequired = 1000.0;

    struct Term {
        Variable variable;
        double coefficient;
    };
    // Σ coefficient·variable + constant.
    struct Expression {
        std::vector<Term> terms;
        double constant = 0.0;
    };

    LayoutSolver();

    Variable newVariable();
    double value(Variable variable) const;

    // Adds `expression relation 0`. Returns the new id, or -1 when the constraint is required and cannot hold
    // together with the required constraints already there; the solver is then as before.
    ConstraintId addConstraint(const Expression& expression, Relation relation, double priority);
    void removeConstraint(ConstraintId id);
    bool hasConstraint(ConstraintId id) const { return constraints_.count(id) != 0; }
    // Moves the constraint's constant. False when a required constraint cannot hold with it: the constraint is then
    // dropped and the others stay solved.
    bool setConstant(ConstraintId id, double constant);
    size_t constraintCount() const { return constraints_.size(); }

    // The weight of a non-required priority in the objective.
    static double weightForPriority(double priority);

private:
    enum class Kind : uint8_t { External, Slack, Error, Dummy };
    using Symbol = int;
    static constexpr Symbol kInvalid = -1;

    // basic = constant + Σ coefficient·symbol, cells sorted by symbol.
    struct Row {
        double constant = 0.0;
        std::vector<std::pair<Symbol, double>> cells;

        double coefficientFor(Symbol s) const;
        void insert(Symbol s, double coefficient);
        void insert(const Row& other, double coefficient);
        void remove(Symbol s);
        void reverseSign();
        // For a row meaning 0 = constant + Σ…: rewrites it as s = …; s must be in the row.
        void solveFor(Symbol s);
        // For a row meaning lhs = …: rewrites it as rhs = …
        void solveFor(Symbol lhs, Symbol rhs);
        void substitute(Symbol s, const Row& row);
    };

    struct Tag {
        Symbol marker = kInvalid;
        Symbol other = kInvalid;
    };
    struct Record {
        Expression expression;
        Relation relation;
        double priority;
        Tag tag;
        uint64_t order;
    };

    Symbol newSymbol(Kind kind);
    Kind kindOf(Symbol s) const { return kinds_[static_cast<size_t>(s)]; }
    bool insertRecord(ConstraintId id, Record& record);
    Row createRow(const Record& record, Tag& tag);
    Symbol chooseSubject(const Row& row, const Tag& tag) const;
    bool addWithArtificialVariable(const Row& row);
    void substitute(Symbol s, const Row& row);
    bool optimize(Row& objective);
    bool dualOptimize();
    Symbol enteringSymbol(const Row& objective) const;
    Symbol dualEnteringSymbol(const Row& row) const;
    std::map<Symbol, Row>::iterator leavingRow(Symbol entering);
    std::map<Symbol, Row>::iterator markerLeavingRow(Symbol marker);
    void removeMarkerEffects(Symbol marker, double priority);
    void removeFromTableau(const Record& record);
    // Starts over from the recorded constraints, leaving out `dropped`.
    void rebuild(ConstraintId dropped);

    std::vector<Kind> kinds_;
    std::vector<Symbol> externals_; // variable → its symbol
    std::map<Symbol, Row> rows_;
    Row objective_;
    Row* artificial_ = nullptr;
    std::vector<Symbol> infeasible_;
    std::map<ConstraintId, Record> constraints_;
    ConstraintId nextId_ = 1;
    uint64_t nextOrder_ = 0;
};

} // namespace ui
