/*
 * Checks the layout audit by building small windows with one known fault, or none, and comparing
 * the kinds of the findings with an exact list. The first test runs a table of fixtures at three
 * screen scales, each in a fresh window, so a fault found at one scale and missed at another fails
 * by name. The second passes windows to the audit in different orders and checks when one counts
 * as covered. The fixture keeps its windows alive for the whole test, since the audit is given raw
 * pointers.
 */
#include "platform/ui/testsupport/LayoutAudit.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

using test::LayoutAudit;

// A field whose edge is drawn in a colour of the test's choosing, so the fixture does not hang on how fields look.
class EdgedFieldCell : public TextFieldCell {
public:
    explicit EdgedFieldCell(Color edge) : TextFieldCell("name@example.org"), edge_(edge) { setBezeled(true); }
    // Draws the edge itself and then just the interior. The path is inset by half a point so that
    // a stroke one point wide, centred on it, stays inside the frame.
    void drawWithFrame(const Rect& frame, View* view) override {
        GraphicsContext::current()->setStrokeColor(edge_);
        GraphicsContext::current()->strokePath(BezierPath::rect(frame.insetBy(0.5, 0.5)));
        drawInteriorWithFrame(frame, view);
    }

private:
    Color edge_;
};

// The white text is the same in every use, which leaves the edge colour as the one thing a case
// varies.
std::shared_ptr<TextField> field(Color edge) {
    auto cell = std::make_shared<EdgedFieldCell>(edge);
    auto view = std::make_shared<TextField>(Rect(20, 100, 200, 24), cell);
    view->setTextColor(Color::whiteColor());
    return view;
}

// A borderless button whose title wraps by its own paragraph style, as option rows draw long titles.
std::shared_ptr<Button> wrappingTitle(double height) {
    // The width stays at 160, so the height decides whether the wrapped lines fit: the cases below
    // use 60 for room enough and 18 for a title that loses lines.
    auto button = std::make_shared<Button>(Rect(20, 100, 160, height));
    button->setBordered(false);
    TextAttributes attributes;
    attributes.font = Font::systemFont(13);
    attributes.foregroundColor = Color::whiteColor();
    attributes.paragraphStyle = ParagraphStyle();
    button->setAttributedTitle(
        AttributedString("Pick the preset saved for the program that plays now, every time", attributes));
    return button;
}

class LayoutAuditTest : public test::UiTest {
protected:
    // Windows pile up in windows_ over the cases, but an audit sees only those whose pointers it
    // is given.
    std::shared_ptr<Window> window(Rect frame = {100, 100, 300, 200}, int level = Window::kNormalLevel) {
        auto made = std::make_shared<Window>(frame, Window::kTitled);
        made->setBackgroundColor(Color::windowBackground());
        made->setLevel(level);
        made->setTitle("planted");
        windows_.push_back(made);
        return made;
    }
    // Keeps the screen at 1920 by 1080 pixels and states it in points: at scale 1.5 that is 1280
    // by 720, with the second rectangle 32 points shorter, at 688.
    void atScale(double scale) {
        headless().setScreens(
            {Screen({0, 0, 1920 / scale, 1080 / scale}, {0, 0, 1920 / scale, 1080 / scale - 32}, scale, "Headless")});
    }
    std::vector<std::shared_ptr<Window>> windows_;
};

// Order and duplicates are kept, so one fault reported twice fails the comparison as surely as one
// not reported.
std::vector<std::string> kinds(const std::vector<LayoutAudit::Finding>& findings) {
    std::vector<std::string> out;
    for (const auto& finding : findings) {
        out.push_back(finding.kind);
    }
    return out;
}

// Used for the failure message, where the kinds alone would not say which view was meant.
std::string listed(const std::vector<LayoutAudit::Finding>& findings) {
    std::string out;
    for (const auto& finding : findings) {
        out += LayoutAudit::describe(finding) + "\n";
    }
    return out;
}

// Each fixture plants one fault beside nothing else wrong; the audit names it, and only it, at every scale.
TEST_F(LayoutAuditTest, ReportsEachPlantedFaultAtEveryScale) {
    // An empty expected list means that the audit must stay silent; such cases guard against false
    // reports.
    struct Case {
        const char* what;
        std::function<void(Window&)> plant;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a readable label and a clearly edged field",
         [](Window& w) {
             w.contentView()->addSubview([] {
                 auto label = TextField::labelWithString("Fits well");
                 label->setFrame({20, 150, 200, 24});
                 return label;
             }());
             w.contentView()->addSubview(field(Color::whiteColor()));
         },
         {}},
        {"a wrapping title with room for its lines",
         [](Window& w) { w.contentView()->addSubview(wrappingTitle(60)); },
         {}},
        {"a wrapping title losing its last line",
         [](Window& w) { w.contentView()->addSubview(wrappingTitle(18)); },
         {"clipped"}},
        {"a wrapping label losing its last lines",
         [](Window& w) {
             auto label = TextField::wrappingLabelWithString(
                 "Orvo is not processing your sound. Do you want to switch to the Orvo output?");
             label->setFrame({20, 150, 120, 18});
             w.contentView()->addSubview(label);
         },
         {"clipped"}},
        {"a button title wider than its button",
         [](Window& w) {
             auto button = Button::buttonWithTitle("Change Presets and more", nullptr, {});
             button->setBordered(false);
             button->setFrame({20, 150, 40, 24});
             w.contentView()->addSubview(button);
         },
         {"clipped"}},
        {"a control past the window's right edge",
         [](Window& w) {
             auto button = Button::buttonWithTitle("OK", nullptr, {});
             button->setBordered(false);
             // The button ends at 270 + 60 = 330, which is 30 points past the window's width of
             // 300.
             button->setFrame({270, 20, 60, 24});
             w.contentView()->addSubview(button);
         },
         {"outside"}},
        {"a faint label",
         [](Window& w) {
             auto label = TextField::labelWithString("Nearly gone");
             label->setFrame({20, 150, 200, 24});
             label->setTextColor(Color::white(1.0, 0.2));
             w.contentView()->addSubview(label);
         },
         {"contrast"}},
        {"a field with a faint edge",
         [](Window& w) { w.contentView()->addSubview(field(Color::white(1.0, 0.12))); },
         {"border"}},
    };
    // With eight cases this makes 24 audits; 1.5 is there for edges that fall between whole
    // pixels.
    for (double scale : {1.0, 1.5, 2.0}) {
        atScale(scale);
        for (const Case& c : cases) {
            auto planted = window();
            c.plant(*planted);
            auto findings = LayoutAudit::audit({planted.get()});
            EXPECT_EQ(kinds(findings), c.expected) << c.what << " at scale " << scale << "\n" << listed(findings);
        }
    }
}

TEST_F(LayoutAuditTest, ReportsAWindowStackedAboveOneThatShouldBeOnTop) {
    auto main = window({100, 100, 400, 300});
    auto floating = window({300, 200, 200, 100}, Window::kFloatingLevel);
    auto apart = window({900, 100, 200, 100});

    // The list runs from front to back: the floating window comes before the main window it
    // overlaps, as its level demands. Swapping the two gives the one finding expected next.
    EXPECT_TRUE(LayoutAudit::audit({floating.get(), main.get(), apart.get()}).empty());
    EXPECT_EQ(kinds(LayoutAudit::audit({main.get(), floating.get()})), std::vector<std::string>{"covered"});
    EXPECT_TRUE(LayoutAudit::audit({apart.get(), floating.get()}).empty()) << "windows apart cover nothing";

    // The child has its parent's level and lies inside its frame, so only the parent-child order
    // can tell that the parent must not come first.
    auto child = window({150, 150, 100, 100});
    main->addChildWindow(child, OrderingMode::Above);
    EXPECT_EQ(kinds(LayoutAudit::audit({main.get(), child.get()})), std::vector<std::string>{"covered"});
    EXPECT_TRUE(LayoutAudit::audit({child.get(), main.get()}).empty());
}

} // namespace
} // namespace ui
