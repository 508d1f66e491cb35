/*
 * Turns a visual format string into layout constraints in two stages. Parser, a recursive-descent
 * reader with one cursor, yields a list of items (views or superview edges) and the connections
 * between them. VisualFormat::parse drives it, finds the superview, then emits the size
 * constraints followed by the spacing and alignment ones. A syntax error ends the work at once, so
 * a caller gets either the full list or an error.
 */
#include "platform/ui/VisualFormat.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace ui {
namespace {

// One condition on a size or a gap, such as ">=8@750". Left at its defaults it means equal and
// required.
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0.0;
    View* view = nullptr; // a view-size predicate naming another view
    LayoutPriority priority = kLayoutPriorityRequired;
};

// A connection between two items: no dash (flush), a bare dash (standard spacing) or predicates.
struct Connection {
    bool dash = false;
    // Empty for both a flush join and a bare dash; dash tells the two apart. A parsed list holds
    // at least one entry, because "()" is an error.
    std::vector<Predicate> predicates;
};

struct Item {
    View* view = nullptr; // nullptr: the superview edge
    std::vector<Predicate> size;
};

// Each grammar method consumes its own piece of text and returns nullopt on failure after
// recording an error. number() is the exception: it fails silently and leaves the cursor in place,
// so that callers can try a name instead. The text and both maps are held by reference and must
// outlive the parser.
class Parser {
public:
    Parser(std::string_view text, const std::map<std::string, double>& metrics,
           const std::map<std::string, View*>& views)
        : text_(text), metrics_(metrics), views_(views) {}

    // Set whenever a grammar method has returned nullopt. parse() dereferences it on that basis,
    // so a new failure path must call fail() first.
    std::optional<fnd::Error> error;

    bool atEnd() {
        skipSpaces();
        return pos_ >= text_.size();
    }
    // Consumes the character on a match. Otherwise only leading spaces are skipped, so
    // alternatives can be tried one after another.
    bool accept(char c) {
        skipSpaces();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool accept(std::string_view s) {
        skipSpaces();
        if (text_.substr(pos_, s.size()) == s) {
            pos_ += s.size();
            return true;
        }
        return false;
    }
    char peek() {
        skipSpaces();
        // The end of the text reads as '\0', which matches none of the characters callers compare
        // with.
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void fail(const std::string& message) {
        // Keeps the first error, the one nearest the cause, and ignores later ones. The offset is
        // where the cursor stands now, which may be after the offending name.
        if (!error) {
            error =
                fnd::Error::make(VisualFormat::kErrorDomain, 1,
                                 message + " at offset " + std::to_string(pos_) + " of \"" + std::string(text_) + "\"");
        }
    }

    std::string name() {
        skipSpaces();
        size_t start = pos_;
        // The cast matters because the character functions are undefined for negative char values,
        // which bytes above 127 can be.
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::optional<double> number() {
        skipSpaces();
        const char* begin = text_.data() + pos_;
        size_t length = 0;
        // A minus is taken only as the first character, so the "-" that closes a spacing is left
        // alone: "27-" reads as 27. After an opening dash, "--5-" gives a spacing of -5.
        while (pos_ + length < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_ + length])) ||
                                                text_[pos_ + length] == '.' || (length == 0 && text_[pos_] == '-'))) {
            ++length;
        }
        if (length == 0) {
            return std::nullopt;
        }
        // strtod needs a terminated string, which a string_view does not promise, hence the copy.
        std::string digits(begin, length);
        char* end = nullptr;
        double value = std::strtod(digits.c_str(), &end);
        // Rejects runs that are not entirely a number, such as "1.2.3" or a lone "-". The cursor
        // has not moved yet.
        if (end != digits.c_str() + digits.size()) {
            return std::nullopt;
        }
        pos_ += length;
        return value;
    }

    // A number or a metric name.
    std::optional<double> constant() {
        // Numbers come first, so a metric whose name starts with a digit is not reached: "8x"
        // reads as 8 and leaves the "x".
        if (auto n = number()) {
            return n;
        }
        std::string metric = name();
        if (metric.empty()) {
            fail("expected a number or a metric name");
            return std::nullopt;
        }
        auto it = metrics_.find(metric);
        if (it == metrics_.end()) {
            fail("unknown metric '" + metric + "'");
            return std::nullopt;
        }
        return it->second;
    }

    // Reads an optional relation, a value and an optional priority. A view name is accepted only
    // where allowViews is set, that is for sizes; a gap cannot equal a view.
    std::optional<Predicate> predicate(bool allowViews) {
        Predicate p;
        if (accept("==")) {
            p.relation = LayoutRelation::Equal;
        } else if (accept("<=")) {
            p.relation = LayoutRelation::LessThanOrEqual;
        } else if (accept(">=")) {
            p.relation = LayoutRelation::GreaterThanOrEqual;
        }
        if (auto n = number()) {
            p.constant = *n;
        } else {
            std::string word = name();
            if (word.empty()) {
                fail("expected a predicate");
                return std::nullopt;
            }
            // A name found in both maps is taken as the metric.
            if (auto m = metrics_.find(word); m != metrics_.end()) {
                p.constant = m->second;
            } else if (auto v = views_.find(word); allowViews && v != views_.end()) {
                p.view = v->second;
            } else {
                fail("unknown name '" + word + "'");
                return std::nullopt;
            }
        }
        if (accept('@')) {
            // Goes through constant(), so a priority may also be a metric name.
            auto priority = constant();
            if (!priority) {
                return std::nullopt;
            }
            p.priority = static_cast<LayoutPriority>(*priority);
        }
        return p;
    }

    std::optional<std::vector<Predicate>> predicateList(bool allowViews) {
        std::vector<Predicate> list;
        if (!accept('(')) {
            fail("expected '('");
            return std::nullopt;
        }
        // Reads before testing for a comma, so an empty list or a trailing comma fails in
        // predicate().
        do {
            auto p = predicate(allowViews);
            if (!p) {
                return std::nullopt;
            }
            list.push_back(*p);
        } while (accept(','));
        if (!accept(')')) {
            fail("expected ')'");
            return std::nullopt;
        }
        return list;
    }

    std::optional<Connection> connection() {
        Connection c;
        // Not an error: without a dash the neighbours touch, as in "[a][b]". Stray text also
        // passes here and is reported by the view() call that follows.
        if (!accept('-')) {
            return c;
        }
        c.dash = true;
        char next = peek();
        // The dash is followed directly by an item, so it is a complete connection with standard
        // spacing.
        if (next == '[' || next == '|') {
            return c;
        }
        if (next == '(') {
            auto list = predicateList(false);
            if (!list) {
                return std::nullopt;
            }
            c.predicates = std::move(*list);
        } else {
            auto value = constant();
            if (!value) {
                return std::nullopt;
            }
            c.predicates.push_back({LayoutRelation::Equal, *value, nullptr, kLayoutPriorityRequired});
        }
        // A spacing needs a dash on both sides, so "[a]-15" fails here at the end of the text.
        if (!accept('-')) {
            fail("expected '-' after the spacing");
            return std::nullopt;
        }
        return c;
    }

    std::optional<Item> view() {
        if (!accept('[')) {
            fail("expected '['");
            return std::nullopt;
        }
        std::string viewName = name();
        auto it = views_.find(viewName);
        // A name mapped to a null view is refused too, because a null view in an Item stands for
        // the superview edge.
        if (viewName.empty() || it == views_.end() || !it->second) {
            fail("unknown view '" + viewName + "'");
            return std::nullopt;
        }
        Item item{it->second, {}};
        if (peek() == '(') {
            auto list = predicateList(true);
            if (!list) {
                return std::nullopt;
            }
            item.size = std::move(*list);
        }
        if (!accept(']')) {
            fail("expected ']'");
            return std::nullopt;
        }
        return item;
    }

private:
    void skipSpaces() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
    }

    std::string_view text_;
    // Next unread character. It never passes text_.size(), which keeps the substr calls in range.
    size_t pos_ = 0;
    const std::map<std::string, double>& metrics_;
    const std::map<std::string, View*>& views_;
};

} // namespace

fnd::Expected<std::vector<std::shared_ptr<LayoutConstraint>>>
VisualFormat::parse(std::string_view format, uint32_t options, const std::map<std::string, double>& metrics,
                    const std::map<std::string, View*>& views) {
    Parser p(format, metrics, views);
    bool vertical = false;
    // Horizontal is the default, so "H:" may be left out and its result does not matter.
    if (p.accept("V:")) {
        vertical = true;
    } else {
        p.accept("H:");
    }
    const LayoutAttribute lead = vertical ? LayoutAttribute::Top : LayoutAttribute::Leading;
    const LayoutAttribute trail = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
    const LayoutAttribute size = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;

    // Items alternate with the connections between them.
    std::vector<Item> items;
    std::vector<Connection> connections;
    bool leadingEdge = p.accept('|');
    if (leadingEdge) {
        items.push_back({});
        auto c = p.connection();
        if (!c) {
            return *p.error;
        }
        connections.push_back(*c);
    }
    // Requires at least one view, so an empty format or a lone "|" fails in view().
    for (;;) {
        auto item = p.view();
        if (!item) {
            return *p.error;
        }
        items.push_back(*item);
        if (p.atEnd()) {
            break;
        }
        auto c = p.connection();
        if (!c) {
            return *p.error;
        }
        connections.push_back(*c);
        if (p.accept('|')) {
            items.push_back({});
            if (!p.atEnd()) {
                p.fail("unexpected text after the trailing edge");
                return *p.error;
            }
            break;
        }
    }
    if (p.error) {
        return *p.error;
    }
    if (!leadingEdge && items.front().view == nullptr) {
        return fnd::Error::make(kErrorDomain, 1, "format has no views");
    }

    // The first named view supplies the superview for both edges. A format without edges works
    // even if its views have none.
    View* superview = nullptr;
    for (const Item& item : items) {
        if (item.view) {
            superview = item.view->superview();
            break;
        }
    }
    bool usesEdges = items.front().view == nullptr || items.back().view == nullptr;
    if (usesEdges && !superview) {
        return fnd::Error::make(kErrorDomain, 2, "a view of \"" + std::string(format) + "\" has no superview");
    }

    std::vector<std::shared_ptr<LayoutConstraint>> out;
    // Builds "a.aa r b.ba + c" with a multiplier of 1 and appends it, so the result keeps the
    // order of the calls below.
    auto make = [&](View* a, LayoutAttribute aa, LayoutRelation r, View* b, LayoutAttribute ba, double c,
                    LayoutPriority priority) {
        auto constraint = LayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1.0, c);
        constraint->setPriority(priority);
        out.push_back(std::move(constraint));
    };
    for (const Item& item : items) {
        for (const Predicate& s : item.size) {
            if (!item.view) {
                continue;
            }
            if (s.view) {
                make(item.view, size, s.relation, s.view, size, 0.0, s.priority);
            } else {
                // A fixed size has no second item, so the attribute must be NotAnAttribute.
                make(item.view, size, s.relation, nullptr, LayoutAttribute::NotAnAttribute, s.constant, s.priority);
            }
        }
    }
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        const Item& before = items[i];
        const Item& after = items[i + 1];
        const Connection& c = connections[i];
        std::vector<Predicate> spacing = c.predicates;
        // No predicates means a flush join or a bare dash. The bare dash gives 20 beside an edge
        // and 8 between views; the flush join gives 0.
        if (spacing.empty()) {
            bool edge = !before.view || !after.view;
            double standard = edge ? kStandardEdgeSpacing : kStandardSpacing;
            spacing.push_back({LayoutRelation::Equal, c.dash ? standard : 0.0, nullptr, kLayoutPriorityRequired});
        }
        for (const Predicate& s : spacing) {
            if (!before.view) {
                // |-s-[after]: after.lead relation superview.lead + s
                make(after.view, lead, s.relation, superview, lead, s.constant, s.priority);
            } else if (!after.view) {
                // [before]-s-|: superview.trail relation before.trail + s
                make(superview, trail, s.relation, before.view, trail, s.constant, s.priority);
            } else {
                make(after.view, lead, s.relation, before.view, trail, s.constant, s.priority);
            }
        }
        // Aligns each view with the one before it, so three views are aligned as a chain. Edges
        // take no part.
        if (before.view && after.view) {
            for (int bit = 1; bit <= 12; ++bit) {
                if (options & (1u << bit)) {
                    // The bit's position is the attribute's numeric value, so this mapping depends
                    // on the numbering of LayoutAttribute.
                    auto a = static_cast<LayoutAttribute>(bit);
                    make(after.view, a, LayoutRelation::Equal, before.view, a, 0.0, kLayoutPriorityRequired);
                }
            }
        }
    }
    return out;
}

} // namespace ui
