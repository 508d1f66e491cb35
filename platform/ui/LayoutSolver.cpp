/*
 * Solves prioritised linear constraints on a simplex tableau kept between calls. Each entry of
 * rows_ expresses a basic symbol through non-basic ones, which stand at zero, so a row's constant
 * is its symbol's value. Adding a constraint builds a row, picks its subject and runs the primal
 * simplex on the weighted errors; moving a constant shifts rows and repairs them with the dual
 * simplex; removal pivots the constraint's marker out. All of this relies on no basic symbol
 * appearing in another row or in the objective. A failed addition or move replays the tableau from
 * constraints_.
 */
#include "platform/ui/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

// Sums that should cancel leave rounding residue, so magnitudes below this count as zero; a
// leftover cell could otherwise be picked as a pivot and divided by.
constexpr double kEpsilon = 1.0e-8;

bool nearZero(double value) {
    return std::fabs(value) < kEpsilon;
}

} // namespace

// --- Row ---------------------------------------------------------------------------------------------------------

double LayoutSolver::Row::coefficientFor(Symbol s) const {
    auto it =
        std::lower_bound(cells.begin(), cells.end(), s, [](const auto& cell, Symbol x) { return cell.first < x; });
    return it != cells.end() && it->first == s ? it->second : 0.0;
}

void LayoutSolver::Row::insert(Symbol s, double coefficient) {
    auto it =
        std::lower_bound(cells.begin(), cells.end(), s, [](const auto& cell, Symbol x) { return cell.first < x; });
    if (it != cells.end() && it->first == s) {
        it->second += coefficient;
        if (nearZero(it->second)) {
            cells.erase(it);
        }
    } else if (!nearZero(coefficient)) {
        cells.insert(it, {s, coefficient});
    }
}

void LayoutSolver::Row::insert(const Row& other, double coefficient) {
    constant += other.constant * coefficient;
    // Both sides are sorted, so one merge does it.
    std::vector<std::pair<Symbol, double>> merged;
    merged.reserve(cells.size() + other.cells.size());
    auto a = cells.begin();
    auto b = other.cells.begin();
    while (a != cells.end() || b != other.cells.end()) {
        if (b == other.cells.end() || (a != cells.end() && a->first < b->first)) {
            merged.push_back(*a++);
        } else if (a == cells.end() || b->first < a->first) {
            merged.emplace_back(b->first, b->second * coefficient);
            ++b;
        } else {
            double sum = a->second + b->second * coefficient;
            if (!nearZero(sum)) {
                merged.emplace_back(a->first, sum);
            }
            ++a;
            ++b;
        }
    }
    cells = std::move(merged);
}

void LayoutSolver::Row::remove(Symbol s) {
    auto it =
        std::lower_bound(cells.begin(), cells.end(), s, [](const auto& cell, Symbol x) { return cell.first < x; });
    if (it != cells.end() && it->first == s) {
        cells.erase(it);
    }
}

void LayoutSolver::Row::reverseSign() {
    constant = -constant;
    for (auto& cell : cells) {
        cell.second = -cell.second;
    }
}

void LayoutSolver::Row::solveFor(Symbol s) {
    double factor = -1.0 / coefficientFor(s);
    remove(s);
    constant *= factor;
    for (auto& cell : cells) {
        cell.second *= factor;
    }
}

// Moving lhs to the right gives a row equal to zero, which the other overload can solve: a = 6 -
// 2b becomes 0 = 6 - 2b - a, then b = 3 - 0.5a.
void LayoutSolver::Row::solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

void LayoutSolver::Row::substitute(Symbol s, const Row& row) {
    double coefficient = coefficientFor(s);
    if (coefficient != 0.0) {
        remove(s);
        insert(row, coefficient);
    }
}

// --- Solver ------------------------------------------------------------------------------------------------------

LayoutSolver::LayoutSolver() = default;

// Priority 250 weighs about 316 and 750 about 31.6 million, so a stronger wish outweighs a weaker
// one by a finite factor, not absolutely.
double LayoutSolver::weightForPriority(double priority) {
    return std::pow(10.0, std::clamp(priority, 0.0, kRequired) / 100.0);
}

LayoutSolver::Symbol LayoutSolver::newSymbol(Kind kind) {
    kinds_.push_back(kind);
    return static_cast<Symbol>(kinds_.size() - 1);
}

// Callers hold an index into externals_, not the symbol itself, so rebuild() can renumber symbols
// without invalidating their variables.
LayoutSolver::Variable LayoutSolver::newVariable() {
    externals_.push_back(newSymbol(Kind::External));
    return static_cast<Variable>(externals_.size() - 1);
}

// A variable without a row is non-basic and so stands at 0, the same answer an unknown variable
// gets.
double LayoutSolver::value(Variable variable) const {
    if (variable < 0 || static_cast<size_t>(variable) >= externals_.size()) {
        return 0.0;
    }
    auto it = rows_.find(externals_[static_cast<size_t>(variable)]);
    return it != rows_.end() ? it->second.constant : 0.0;
}

LayoutSolver::ConstraintId LayoutSolver::addConstraint(const Expression& expression, Relation relation,
                                                       double priority) {
    ConstraintId id = nextId_++;
    Record record{expression, relation, priority, {}, nextOrder_++};
    // On failure the record has not reached constraints_, but the attempt may have left symbols,
    // weights and pivots behind; the replay clears them.
    if (!insertRecord(id, record)) {
        rebuild(-1);
        return -1;
    }
    return id;
}

LayoutSolver::Row LayoutSolver::createRow(const Record& record, Tag& tag) {
    Row row;
    row.constant = record.expression.constant;
    for (const Term& term : record.expression.terms) {
        if (nearZero(term.coefficient) || term.variable < 0 ||
            static_cast<size_t>(term.variable) >= externals_.size()) {
            continue;
        }
        Symbol s = externals_[static_cast<size_t>(term.variable)];
        // A basic variable is replaced by its row, so that the new row holds non-basic symbols
        // only.
        if (auto it = rows_.find(s); it != rows_.end()) {
            row.insert(it->second, term.coefficient);
        } else {
            row.insert(s, term.coefficient);
        }
    }
    bool required = record.priority >= kRequired;
    double weight = weightForPriority(record.priority);
    if (record.relation == Relation::Equal) {
        if (required) {
            // The entering choices skip dummies, so this one stays out of the optimisation and the
            // equality is exact; its cell still marks where the constraint went, for setConstant()
            // and removal.
            tag.marker = newSymbol(Kind::Dummy);
            row.insert(tag.marker, 1.0);
        } else {
            // The expression equals marker - other, so one error measures overshoot and the other
            // undershoot. A width wished at 120 but held at 100 has other = 20, which costs 20
            // times the weight.
            tag.marker = newSymbol(Kind::Error);
            tag.other = newSymbol(Kind::Error);
            row.insert(tag.marker, -1.0);
            row.insert(tag.other, 1.0);
            objective_.insert(tag.marker, weight);
            objective_.insert(tag.other, weight);
        }
    } else {
        // The slack takes up the permitted side of the inequality; an optional constraint's error
        // has the opposite sign and takes up the violation, at a cost.
        double sign = record.relation == Relation::LessThanOrEqual ? 1.0 : -1.0;
        tag.marker = newSymbol(Kind::Slack);
        row.insert(tag.marker, sign);
        if (!required) {
            tag.other = newSymbol(Kind::Error);
            row.insert(tag.other, -sign);
            objective_.insert(tag.other, weight);
        }
    }
    // The equation means the same with its signs flipped, and a constant of at least zero is what
    // chooseSubject() and the artificial variable need for a feasible start.
    if (row.constant < 0.0) {
        row.reverseSign();
    }
    return row;
}

// An external variable may take either sign, so it can be basic whatever the constant. A slack or
// error must not go negative, so it qualifies only with a negative coefficient, which solveFor()
// turns into a nonnegative constant.
LayoutSolver::Symbol LayoutSolver::chooseSubject(const Row& row, const Tag& tag) const {
    for (const auto& cell : row.cells) {
        if (kindOf(cell.first) == Kind::External) {
            return cell.first;
        }
    }
    for (Symbol s : {tag.marker, tag.other}) {
        if (s != kInvalid && (kindOf(s) == Kind::Slack || kindOf(s) == Kind::Error) && row.coefficientFor(s) < 0.0) {
            return s;
        }
    }
    return kInvalid;
}

bool LayoutSolver::insertRecord(ConstraintId id, Record& record) {
    Tag tag;
    Row row = createRow(record, tag);
    Symbol subject = chooseSubject(row, tag);
    bool allDummies = std::all_of(row.cells.begin(), row.cells.end(),
                                  [&](const auto& cell) { return kindOf(cell.first) == Kind::Dummy; });
    // Every variable cancelled out, so the required equalities already decide this one. With width
    // pinned at 100, another pin at 200 leaves a constant of 100 and is refused; a second pin at
    // 100 leaves 0 and is kept as redundant.
    if (subject == kInvalid && allDummies) {
        if (!nearZero(row.constant)) {
            return false;
        }
        subject = row.cells.empty() ? kInvalid : row.cells.front().first;
    }
    // Only required constraints get here: an optional one has two new symbols of opposite sign,
    // one of which is a valid subject.
    if (subject == kInvalid) {
        if (!addWithArtificialVariable(row)) {
            return false;
        }
    } else {
        row.solveFor(subject);
        substitute(subject, row);
        rows_[subject] = std::move(row);
    }
    record.tag = tag;
    constraints_[id] = record;
    optimize(objective_);
    return true;
}

// Makes the row basic under a temporary symbol and minimises that symbol. The constraint fits the
// others only if it can be driven to zero.
bool LayoutSolver::addWithArtificialVariable(const Row& row) {
    Symbol art = newSymbol(Kind::Slack);
    rows_[art] = row;
    Row artificialObjective = row;
    // substitute() reaches the temporary objective through this pointer; without it the pivots in
    // optimize() would leave that objective unchanged and the loop would not end.
    artificial_ = &artificialObjective;
    optimize(artificialObjective);
    bool success = nearZero(artificialObjective.constant);
    artificial_ = nullptr;
    if (auto it = rows_.find(art); it != rows_.end()) {
        Row basic = std::move(it->second);
        rows_.erase(it);
        if (basic.cells.empty()) {
            return success;
        }
        auto pivotable = std::find_if(basic.cells.begin(), basic.cells.end(), [&](const auto& cell) {
            return kindOf(cell.first) == Kind::Slack || kindOf(cell.first) == Kind::Error;
        });
        if (pivotable == basic.cells.end()) {
            return false;
        }
        // The temporary symbol is still basic, so it is swapped for a slack or error first; its
        // column can be dropped only once it is non-basic.
        Symbol entering = pivotable->first;
        basic.solveFor(art, entering);
        substitute(entering, basic);
        rows_[entering] = std::move(basic);
    }
    for (auto& entry : rows_) {
        entry.second.remove(art);
    }
    objective_.remove(art);
    return success;
}

void LayoutSolver::substitute(Symbol s, const Row& row) {
    for (auto& [basic, r] : rows_) {
        r.substitute(s, row);
        // Only external variables may be negative. Other rows that fall below zero are queued for
        // dualOptimize().
        if (kindOf(basic) != Kind::External && r.constant < 0.0) {
            infeasible_.push_back(basic);
        }
    }
    objective_.substitute(s, row);
    if (artificial_) {
        artificial_->substitute(s, row);
    }
}

// A negative coefficient means that raising the symbol from zero lowers the objective. Taking the
// lowest-numbered one, as leavingRow() does among equal ratios, is Bland's rule, which prevents
// cycling in exact arithmetic.
LayoutSolver::Symbol LayoutSolver::enteringSymbol(const Row& objective) const {
    for (const auto& cell : objective.cells) {
        if (kindOf(cell.first) != Kind::Dummy && cell.second < 0.0) {
            return cell.first;
        }
    }
    return kInvalid;
}

// Finds the row that reaches zero first as the entering symbol grows. For 30 - 2e and 10 - e the
// limits are 15 and 10, so the second leaves; choosing the first would drive the second to -5.
std::map<LayoutSolver::Symbol, LayoutSolver::Row>::iterator LayoutSolver::leavingRow(Symbol entering) {
    double best = std::numeric_limits<double>::max();
    auto found = rows_.end();
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (kindOf(it->first) == Kind::External) {
            continue;
        }
        double coefficient = it->second.coefficientFor(entering);
        if (coefficient < 0.0) {
            double ratio = -it->second.constant / coefficient;
            if (ratio < best) {
                best = ratio;
                found = it;
            }
        }
    }
    return found;
}

bool LayoutSolver::optimize(Row& objective) {
    for (;;) {
        Symbol entering = enteringSymbol(objective);
        if (entering == kInvalid) {
            return true;
        }
        auto it = leavingRow(entering);
        if (it == rows_.end()) {
            return false; // unbounded: cannot happen with weighted error terms
        }
        Symbol leaving = it->first;
        Row row = std::move(it->second);
        rows_.erase(it);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        rows_[entering] = std::move(row);
    }
}

// The row is negative, so only a positive coefficient can lift it. The smallest cost ratio keeps
// the objective optimal: for -20 + 2a + b with costs 6 and 4 the ratios are 3 and 4, and entering
// a leaves b a cost of 1, while entering b would leave a at -2.
LayoutSolver::Symbol LayoutSolver::dualEnteringSymbol(const Row& row) const {
    Symbol entering = kInvalid;
    double best = std::numeric_limits<double>::max();
    for (const auto& [s, coefficient] : row.cells) {
        if (coefficient > 0.0 && kindOf(s) != Kind::Dummy) {
            double ratio = objective_.coefficientFor(s) / coefficient;
            if (ratio < best) {
                best = ratio;
                entering = s;
            }
        }
    }
    return entering;
}

bool LayoutSolver::dualOptimize() {
    while (!infeasible_.empty()) {
        Symbol leaving = infeasible_.back();
        infeasible_.pop_back();
        auto it = rows_.find(leaving);
        // Queue entries can be stale: an earlier pivot may have repaired the row or taken its
        // symbol out of the basis.
        if (it == rows_.end() || nearZero(it->second.constant) || it->second.constant >= 0.0) {
            continue;
        }
        Symbol entering = dualEnteringSymbol(it->second);
        // No symbol can raise this row to zero, so the constraints contradict each other and the
        // caller must drop one.
        if (entering == kInvalid) {
            infeasible_.clear();
            return false;
        }
        Row row = std::move(it->second);
        rows_.erase(it);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        rows_[entering] = std::move(row);
    }
    return true;
}

// Picks the row to trade for the marker. Restricted rows come first, by smallest ratio, which
// keeps the other restricted rows nonnegative. An external row is the last resort, because its
// variable then becomes non-basic and falls to 0 unless a later pivot brings it back.
std::map<LayoutSolver::Symbol, LayoutSolver::Row>::iterator LayoutSolver::markerLeavingRow(Symbol marker) {
    double first = std::numeric_limits<double>::max();
    double second = first;
    auto firstIt = rows_.end(), secondIt = rows_.end(), thirdIt = rows_.end();
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        double c = it->second.coefficientFor(marker);
        if (c == 0.0) {
            continue;
        }
        if (kindOf(it->first) == Kind::External) {
            thirdIt = it;
        } else if (c < 0.0) {
            double ratio = -it->second.constant / c;
            if (ratio < first) {
                first = ratio;
                firstIt = it;
            }
        } else {
            double ratio = it->second.constant / c;
            if (ratio < second) {
                second = ratio;
                secondIt = it;
            }
        }
    }
    if (firstIt != rows_.end()) {
        return firstIt;
    }
    return secondIt != rows_.end() ? secondIt : thirdIt;
}

// Takes back the weight createRow() added. If the symbol is basic, that weight has been spread
// over the cells of its row, so the row must still exist when this runs.
void LayoutSolver::removeMarkerEffects(Symbol marker, double priority) {
    double weight = weightForPriority(priority);
    if (auto it = rows_.find(marker); it != rows_.end()) {
        objective_.insert(it->second, -weight);
    } else {
        objective_.insert(marker, -weight);
    }
}

void LayoutSolver::removeFromTableau(const Record& record) {
    for (Symbol s : {record.tag.marker, record.tag.other}) {
        if (s != kInvalid && kindOf(s) == Kind::Error) {
            removeMarkerEffects(s, record.priority);
        }
    }
    Symbol marker = record.tag.marker;
    if (auto it = rows_.find(marker); it != rows_.end()) {
        rows_.erase(it);
    } else if (auto leaving = markerLeavingRow(marker); leaving != rows_.end()) {
        Symbol basic = leaving->first;
        Row row = std::move(leaving->second);
        rows_.erase(leaving);
        // Once the marker is basic, its row carries the constraint's equation; leaving that row
        // out of rows_ is what removes the constraint.
        row.solveFor(basic, marker);
        substitute(marker, row);
    }
    // The remaining wishes may now do better: with a cap of 100 gone, a width wished at 120 can
    // move there.
    optimize(objective_);
}

void LayoutSolver::removeConstraint(ConstraintId id) {
    auto it = constraints_.find(id);
    if (it == constraints_.end()) {
        return;
    }
    Record record = std::move(it->second);
    constraints_.erase(it);
    removeFromTableau(record);
}

bool LayoutSolver::setConstant(ConstraintId id, double constant) {
    auto it = constraints_.find(id);
    if (it == constraints_.end()) {
        return false;
    }
    Record& record = it->second;
    double delta = constant - record.expression.constant;
    record.expression.constant = constant;
    if (nearZero(delta)) {
        return true;
    }
    // The marker appears in the constraint's own equation only, so renaming it (marker = marker' + sign·delta, the
    // sign being the marker's coefficient there) turns the tableau into that of the moved constraint exactly; the
    // rows this makes infeasible are then repaired by the dual simplex.
    bool required = record.priority >= kRequired;
    double sign = 1.0;
    if (record.relation == Relation::GreaterThanOrEqual || (record.relation == Relation::Equal && !required)) {
        sign = -1.0;
    }
    Symbol marker = record.tag.marker;
    bool holds = true;
    if (auto basic = rows_.find(marker); basic != rows_.end()) {
        // A basic marker absorbs the whole shift. A dummy has no room for it, so a redundant
        // equality moved by 10 ends 10 away from zero and fails.
        basic->second.constant -= sign * delta;
        if (kindOf(marker) == Kind::Dummy) {
            holds = nearZero(basic->second.constant);
        } else if (basic->second.constant < 0.0) {
            infeasible_.push_back(marker);
        }
    } else {
        for (auto& [s, row] : rows_) {
            double c = row.coefficientFor(marker);
            if (c != 0.0) {
                // Moving a pin from 10 to 40 changes the constant from -10 to -40, so delta is
                // -30; in left = 10 - marker, c is -1 and the row's constant rises by 30 to 40.
                row.constant += c * sign * delta;
                if (kindOf(s) != Kind::External && row.constant < 0.0) {
                    infeasible_.push_back(s);
                }
            }
        }
        objective_.constant += objective_.coefficientFor(marker) * sign * delta;
    }
    if (holds) {
        holds = dualOptimize();
    }
    if (!holds) {
        infeasible_.clear();
        // Erased before the replay, which would otherwise insert the contradictory constraint
        // again.
        constraints_.erase(it);
        rebuild(-1);
    }
    return holds;
}

// Replays in the order of insertion from a copy, because insertRecord() refills constraints_ and
// assigns fresh tags. Ids start at 1, so passing -1 leaves nothing out.
void LayoutSolver::rebuild(ConstraintId dropped) {
    std::vector<std::pair<ConstraintId, Record>> records(constraints_.begin(), constraints_.end());
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    constraints_.clear();
    rows_.clear();
    objective_ = Row{};
    infeasible_.clear();
    kinds_.clear();
    // External symbols must exist before the replay, since createRow() looks up each term's
    // variable through externals_.
    for (Symbol& s : externals_) {
        s = newSymbol(Kind::External);
    }
    for (auto& [id, record] : records) {
        if (id != dropped) {
            insertRecord(id, record);
        }
    }
}

} // namespace ui
