/*
 * Checks the format parser by rendering its constraints as text rows and comparing them with
 * expected rows. The fixture supplies two sibling views and one metric, and its parse() helper
 * joins the parser to describe(). Malformed input is tested against the parser directly, since the
 * helper treats an error as a test failure.
 */
#include "platform/ui/VisualFormat.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// One row per constraint: "first.attribute relation second.attribute + constant @priority".
std::vector<std::string> describe(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints,
                                  const std::map<const View*, std::string>& names) {
    auto attribute = [](LayoutAttribute a) {
        switch (a) {
        case LayoutAttribute::Leading:
            return "leading";
        case LayoutAttribute::Trailing:
            return "trailing";
        case LayoutAttribute::Top:
            return "top";
        case LayoutAttribute::Bottom:
            return "bottom";
        case LayoutAttribute::Width:
            return "width";
        case LayoutAttribute::Height:
            return "height";
        case LayoutAttribute::CenterY:
            return "centerY";
        default:
            // Attributes without a name here print as "?", so a test that needs another one must
            // add its case.
            return "?";
        }
    };
    std::vector<std::string> out;
    for (const auto& c : constraints) {
        std::string relation = c->relation() == LayoutRelation::Equal             ? "=="
                               : c->relation() == LayoutRelation::LessThanOrEqual ? "<="
                                                                                  : ">=";
        // at() throws for a view not in the map, so a constraint on an unexpected view fails the
        // test instead of printing a blank.
        std::string row = names.at(c->firstItem()) + "." + attribute(c->firstAttribute()) + " " + relation + " ";
        // Without a second item the row holds just the constant, as in "a.height == 64 @1000".
        if (c->secondItem()) {
            row += names.at(c->secondItem()) + "." + attribute(c->secondAttribute()) + " + ";
        }
        char number[32];
        // %g drops trailing zeros, so 27.0 prints as "27". The priority is cast because a variadic
        // call needs the exact type that %g reads.
        std::snprintf(number, sizeof number, "%g @%g", c->constant(), static_cast<double>(c->priority()));
        out.push_back(row + number);
    }
    return out;
}

class VisualFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both views need a superview before parsing, or formats that use "|" would fail.
        superview->addSubview(a);
        superview->addSubview(b);
    }
    std::vector<std::string> parse(const char* format, uint32_t options = 0) {
        auto parsed = VisualFormat::parse(format, options, {{"margin", 27}}, {{"a", a.get()}, {"b", b.get()}});
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value.
        // After a failure the empty vector returned below also makes the caller's comparison fail,
        // and the error result is never dereferenced.
        EXPECT_TRUE(parsed.ok()) << format;
        return parsed.ok() ? describe(*parsed, {{superview.get(), "super"}, {a.get(), "a"}, {b.get(), "b"}})
                           : std::vector<std::string>{};
    }

    std::shared_ptr<View> superview = std::make_shared<View>();
    std::shared_ptr<View> a = std::make_shared<View>();
    std::shared_ptr<View> b = std::make_shared<View>();
};

TEST_F(VisualFormatTest, TheFormatsOfTheProductAndTheirNeighbours) {
    struct Case {
        const char* format;
        std::vector<std::string> constraints;
    };
    // Row order is part of the check: sizes come first in item order, then gaps from left to
    // right. In the last case b's width therefore precedes the gap written before it.
    const Case cases[] = {
        {"H:|-0-[a]-0-|", {"a.leading == super.leading + 0 @1000", "super.trailing == a.trailing + 0 @1000"}},
        {"V:|-0-[a]-0-|", {"a.top == super.top + 0 @1000", "super.bottom == a.bottom + 0 @1000"}},
        {"H:|-27-[a]-27-|", {"a.leading == super.leading + 27 @1000", "super.trailing == a.trailing + 27 @1000"}},
        {"V:[a(64)]-15-|", {"a.height == 64 @1000", "super.bottom == a.bottom + 15 @1000"}},
        {"H:|-margin-[a]", {"a.leading == super.leading + 27 @1000"}},
        {"[a]-[b]", {"b.leading == a.trailing + 8 @1000"}},
        {"|-[a][b]", {"a.leading == super.leading + 20 @1000", "b.leading == a.trailing + 0 @1000"}},
        {"H:[a(>=50@750,<=80)]-(>=8@250)-[b(==a)]",
         {"a.width >= 50 @750", "a.width <= 80 @1000", "b.width == a.width + 0 @1000",
          "b.leading >= a.trailing + 8 @250"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.format), c.constraints) << c.format;
    }
    // The flag adds a centre constraint for the pair after its spacing constraint.
    EXPECT_EQ(parse("[a]-0-[b]", LayoutConstraint::kFormatAlignAllCenterY),
              (std::vector<std::string>{"b.leading == a.trailing + 0 @1000", "b.centerY == a.centerY + 0 @1000"}));
}

TEST_F(VisualFormatTest, MalformedFormatsFailWithAReason) {
    // In order: an unknown view, a missing ']', a spacing without its closing dash, an unknown
    // metric, an empty format, and text after the trailing edge.
    for (const char* bad : {"H:|-0-[nobody]-0-|", "H:|-0-[a", "V:[a(64)]-15", "H:|-wide-[a]", "", "H:[a]-0-|x"}) {
        auto parsed = VisualFormat::parse(bad, 0, {}, {{"a", a.get()}});
        EXPECT_FALSE(parsed.ok()) << bad;
    }
    auto orphan = std::make_shared<View>();
    // The syntax is valid and the view is known; it fails because the leading edge needs a
    // superview.
    auto parsed = VisualFormat::parse("|-[v]", 0, {}, {{"v", orphan.get()}});
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().localizedDescription().find("superview"), std::string::npos);
    // This entry point reports a bad format as an empty list, so its callers see no reason.
    EXPECT_TRUE(LayoutConstraint::constraintsWithVisualFormat("H:|-0-[a", 0, {}, {{"a", a.get()}}).empty());
}

} // namespace
} // namespace ui
