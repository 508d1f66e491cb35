/*
 * Exercises the custom alert window from its texts and buttons down to frames, drawn output, Touch
 * Bar row and keyboard focus. Tests build a controller, usually through alert(), then either read
 * its public parts directly or let it answer through a run. Since runModal() comes back only with
 * an answer, the input is queued beforehand, as a scripted step or as a block for the modal panel
 * mode of the main run loop. Frames are read in coordinates whose y grows upwards, so a part lower
 * in the window has the smaller y.
 */
#include "app/alerts/OVCustomAlertWindowController.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVFont.h"
#include "app/controls/testsupport/FocusWalk.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/TouchBarItem.h"

#include <algorithm>
#include <set>

namespace {

using alerts::test::Step;

class OVCustomAlertWindowControllerTest : public alerts::test::AlertSession {
protected:
    // The message has to be longer than one 360 point line, so that layout checks meet a wrapped
    // field and not a single line. The controller comes back laid out but not shown; a test that
    // needs it on screen runs or shows it itself.
    static std::shared_ptr<OVCustomAlertWindowController> alert(const std::vector<std::string>& buttons,
                                                                const std::string& title = "Title") {
        auto window = std::make_shared<OVCustomAlertWindowController>();
        window->setAlertTitle(title);
        window->setAlertDescription("A message long enough to wrap over more than one line of the window, so the "
                                    "layout has to make room for it.");
        window->setAlertButtonTitles(buttons);
        return window;
    }
    // Being static lets the capture-free blocks queued on the run loop call it. The cast is to a
    // reference, so under another kind of window server it throws std::bad_cast instead of handing
    // out a null pointer.
    static ui::HeadlessWindowServer& server() {
        return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    }
};

// The texts a view draws, with the attributes of their first run.
std::vector<ui::RecordingCanvas::Operation> drawnTexts(ui::View& view) {
    // Drawing goes to a canvas that keeps operations instead of pixels, so font and colour can be
    // compared exactly. Because drawRect is called directly on the one view, its window need not
    // be on screen. The context takes the view's own flippedness, and the scope has to be open
    // before the drawing and last until it is done.
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, view.isFlipped());
    ui::GraphicsContext::Scope scope(context);
    view.drawRect(view.bounds());
    std::vector<ui::RecordingCanvas::Operation> texts;
    for (const auto& op : canvas.operations()) {
        if (op.kind == ui::RecordingCanvas::Operation::Kind::Text) {
            texts.push_back(op);
        }
    }
    return texts;
}

// Keeps every reported state in order, so a report too many, a missing one or a wrong order all
// show up in one comparison. The controller holds its delegate weakly: a test must keep its own
// shared pointer for as long as it expects reports.
struct Recorder : OVIncompatibleAppCommunicationHandler {
    void setSuppressState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

TEST_F(OVCustomAlertWindowControllerTest, ThreeTitlesShowThreeButtonsAndTheTouchBarMirrorsThem) {
    auto window = alert({"One", "Two", "Three"});
    // All four button objects exist whatever the number of titles; titles only decide which are
    // visible. That is why button4 can be asked whether it is hidden.
    ASSERT_EQ(window->buttonsArray.size(), 4u);
    EXPECT_FALSE(window->button1->isHidden());
    EXPECT_FALSE(window->button3->isHidden());
    EXPECT_TRUE(window->button4->isHidden());
    // The first title stands rightmost; Return belongs to it.
    EXPECT_GT(window->button1->frame().minX(), window->button2->frame().maxX());

    auto bar = window->touchBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->defaultItemIdentifiers(), std::vector<std::string>({"AlertTouchBarIdentifier"}));
    auto items = bar->items();
    ASSERT_EQ(items.size(), 1u);
    const auto& row = items[0]->view();
    // Four widths of 100 and three gaps of 20 make 4 * 100 + 3 * 20 = 460, although only three
    // buttons are in the row.
    ASSERT_TRUE(row);
    // Hidden buttons count for the width, not for the buttons shown.
    EXPECT_DOUBLE_EQ(row->frame().width(), 460.0);
    auto mirrored = row->subviews();
    ASSERT_EQ(mirrored.size(), 3u);
    // The row's subviews need not come in visual order, so they are sorted from left to right
    // before positions are compared. With tags 2, 1, 0 the second from the left starts at 100 + 20
    // = 120, and mirrored[2] is the first title's button, which is pressed further down.
    std::sort(mirrored.begin(), mirrored.end(),
              [](const auto& a, const auto& b) { return a->frame().minX() < b->frame().minX(); });
    std::vector<int> tags;
    for (const auto& button : mirrored) {
        tags.push_back(button->tag());
    }
    EXPECT_EQ(tags, std::vector<int>({2, 1, 0}));
    EXPECT_DOUBLE_EQ(mirrored[1]->frame().minX(), 120.0);

    // The press is queued first because runModal() blocks until there is an answer. The second run
    // below uses a block in the modal panel mode for the same reason: it waits until the run is
    // under way, and its references to locals hold because the run ends before they do.
    script(Step::press(2));
    EXPECT_EQ(window->runModal(), 2);

    // The Touch Bar's button answers with its tag.
    fnd::RunLoop::main().perform(
        [&] { static_cast<ui::Button*>(mirrored[2].get())->performClick(nullptr); }, {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(window->runModal(), 0);
}

TEST_F(OVCustomAlertWindowControllerTest, TitlesWithoutDescendersSitLower) {
    // A single descender anywhere in the title decides: "Apply" and "Skip" have a p, "Log in" a g,
    // "Okay" a y. Capitals do not count, so "Proceed" is still justified.
    const struct {
        const char* title;
        bool justified;
    } cases[] = {{"OK", true},      {"YES", true},    {"Cancel", true}, {"Go", true},
                 {"Apply", false}, {"Skip", false}, {"Log in", false}, {"Okay", false}, {"Proceed", true}};
    for (const auto& c : cases) {
        auto window = alert({c.title});
        EXPECT_EQ(window->button1->useVerticalJustifyMode(), c.justified) << c.title;
    }
}

TEST_F(OVCustomAlertWindowControllerTest, ButtonsAreStyledAndSizedByConstraints) {
    auto window = alert({"OK", "A rather long button title"});
    for (const auto& button : {window->button1, window->button2}) {
        // A button may carry other constraints in any order, so the flags gather over the whole
        // list. Height must be fixed at 24 while width is only a lower bound of 98, which lets a
        // long title widen its button.
        bool height = false;
        bool width = false;
        for (const auto& constraint : button->constraints()) {
            height |= constraint->firstAttribute() == ui::LayoutAttribute::Height &&
                      constraint->relation() == ui::LayoutRelation::Equal && constraint->constant() == 24.0;
            width |= constraint->firstAttribute() == ui::LayoutAttribute::Width &&
                     constraint->relation() == ui::LayoutRelation::GreaterThanOrEqual && constraint->constant() == 98.0;
        }
        EXPECT_TRUE(height && width) << button->title();
        EXPECT_GE(button->frame().width(), 98.0);
        EXPECT_EQ(button->frame().height(), 24.0);
        EXPECT_EQ(button->cornerRadius(), 3.0);
        EXPECT_EQ(button->attributedTitle().attributesAtIndex(0).font, OVFont::alertButtonFont());
    }
    // A longer title makes a wider button; nothing is cut.
    EXPECT_GT(window->button2->frame().width(), window->button1->frame().width());
}

// The fields draw their text a little inside their frames; the window must be measured at that width, or a message
// whose last word just fits the frame wraps once more when drawn and loses its last line.
TEST_F(OVCustomAlertWindowControllerTest, EveryLineOfALongMessageFitsTheFieldThatDrawsIt) {
    // Growing the name one letter at a time shifts the wrap points through the title and the
    // message, so that some lengths put a last word right at the edge of the line. One fixed text
    // could miss that case.
    for (size_t length = 1; length <= 40; ++length) {
        const std::string device(length, 'x');
        auto window = alert({"Allow Switching", "Not Now"}, "Orvo 3D is not processing your sound " + device);
        window->setAlertDescription("The default output, " + device +
                                    ", is a virtual device that another application or your sound settings made (a "
                                    "null, remapped or combined sink). To process the system's sound, Orvo 3D makes "
                                    "its own device the default output and plays the result on a real one, so it has "
                                    "to switch away from this device. Allow Orvo 3D to switch the default output?");
        for (const ui::TextField* field : {window->titleField.get(), window->descriptionField.get()}) {
            // The height is measured again at the cell's inner width, which is what drawing uses.
            // If the layout had measured at the full frame and found five lines where the inner
            // width needs six, the drawn height would exceed the field by a line. The 1e6 leaves
            // the height unbounded, and half a point allows for rounding.
            const ui::Rect inner = field->cell()->drawingRectForBounds(field->bounds());
            const double drawn =
                field->attributedStringValue()
                    .boundingRect({inner.width(), 1e6}, ui::AttributedString::kUsesLineFragmentOrigin)
                    .height();
            EXPECT_LE(drawn, inner.height() + 0.5) << "a " << length << "-letter name: \""
                                                   << field->attributedStringValue().string() << "\"";
        }
    }
}

TEST_F(OVCustomAlertWindowControllerTest, TheBoxSitsUnderTheMessageOnceWithTheGapOfItsTitle) {
    for (const std::string title : {"Title", ""}) {
        SCOPED_TRACE(title);
        auto window = alert({"OK", "Cancel"}, title);
        window->showSuppressButtonWithTitle("Do not show this again.", 0);
        // Neither the title nor the state of 1 may get through: the box keeps its first text and
        // stays at 0.
        window->showSuppressButtonWithTitle("Something else", 1);
        EXPECT_EQ(window->suppressCheckboxButton->attributedTitle().string(), "Do not show this again.");
        EXPECT_EQ(window->suppressButtonState(), 0);
        // Without a title the box moves closer to the message, 10 points instead of 16. Its lower
        // edge meets the line over the buttons in both cases.
        const double gap = title.empty() ? 10.0 : 16.0;
        const auto& box = *window->suppressCheckboxButton;
        EXPECT_EQ(box.superview(), window->visualsView.get());
        EXPECT_NEAR(window->descriptionField->frame().minY() - box.frame().maxY(), gap, 0.5);
        EXPECT_NEAR(box.frame().minY(), window->horizontalLine->frame().maxY(), 0.5);
        EXPECT_NEAR(box.frame().minX(), window->alertIconView->frame().maxX() + 36.0, 0.5);
        // Under the message and above the buttons.
        EXPECT_GT(box.frame().minY(), window->button1->frame().maxY());
    }
}

TEST_F(OVCustomAlertWindowControllerTest, TheDelegateHearsEachChangeOfTheBox) {
    auto window = alert({"OK"});
    auto recorder = std::make_shared<Recorder>();
    window->setAlertDelegate(recorder);
    window->showSuppressButtonWithTitle("Do not show this again.", 0);
    // Two clicks must give exactly {1, 0}. Placing the box with its starting state must not reach
    // the delegate, or the list would begin with an extra 0.
    window->suppressCheckboxButton->performClick(nullptr);
    EXPECT_EQ(window->suppressButtonState(), 1);
    window->suppressCheckboxButton->performClick(nullptr);
    EXPECT_EQ(window->suppressButtonState(), 0);
    EXPECT_EQ(recorder->states, std::vector<int>({1, 0}));
}

TEST_F(OVCustomAlertWindowControllerTest, ReturnAndEscapePressTheFirstAndTheCancelButton) {
    auto window = alert({"Keep", "Cancel"});
    // The key goes through the window server and not straight to a button, so the whole path from
    // key to answer is covered. It is queued for the modal mode, since the key has to arrive while
    // the alert is running.
    fnd::RunLoop::main().perform([] { server().pressKey(ui::KeyCodes::kReturn, "\r"); },
                                 {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(window->runModal(), 0);
    settle();
    fnd::RunLoop::main().perform([] { server().pressKey(ui::KeyCodes::kEscape, "\x1b"); },
                                 {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(window->runModal(), 1);
}

TEST_F(OVCustomAlertWindowControllerTest, APressFadesTheWindowOutAndRestoresItsAlpha) {
    auto window = alert({"OK"});
    script(Step::press(0));
    EXPECT_EQ(window->runModal(), 0);
    // Visibility and alpha are read only after settling, as the fade takes time beyond the answer.
    // Alpha has to be back at 1, otherwise the same controller would come up transparent on its
    // next run.
    settle();
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_DOUBLE_EQ(window->window()->alphaValue(), 1.0);
    // Shown again, it is whole.
    script(Step::close());
    EXPECT_EQ(window->runModal(), OVCustomAlertWindowController::kClosedResponse);
}

TEST_F(OVCustomAlertWindowControllerTest, WithoutTitlesOnlyClosingEndsTheRun) {
    auto window = alert({});
    // Closing is the one way out here: no button is visible, and the Touch Bar row is empty too.
    for (const auto& button : window->buttonsArray) {
        EXPECT_TRUE(button->isHidden());
    }
    EXPECT_DOUBLE_EQ(window->addButttonsToView()->subviews().size(), 0.0);
    script(Step::close());
    EXPECT_EQ(window->runModal(), -1000);
}

TEST_F(OVCustomAlertWindowControllerTest, EveryAnswerButtonOfBothFormsIgnoresMultipleClicks) {
    // The second press of a double click would otherwise reach whatever the first answer brought up.
    for (const bool closable : {false, true}) {
        SCOPED_TRACE(closable);
        auto window = closable ? std::make_shared<OVCustomAlertWindowController>(true)
                               : std::make_shared<OVCustomAlertWindowController>();
        window->setAlertButtonTitles({"One", "Two"});
        // Buttons 3 and 4 are checked although they have no title here, since a later call with
        // more titles would bring them up as they are.
        for (const auto& button : {window->button1, window->button2, window->button3, window->button4}) {
            ASSERT_TRUE(button);
            EXPECT_TRUE(button->ignoresMultiClick());
        }
    }
}

TEST_F(OVCustomAlertWindowControllerTest, ThePlainFormShowsTheCloseButtonAndKeepsTheLayoutFonts) {
    auto closable = std::make_shared<OVCustomAlertWindowController>(true);
    EXPECT_TRUE(closable->showCloseButton());
    auto* close = closable->window()->standardWindowButton(ui::Window::ButtonKind::Close);
    // A window may have no standard close button to hand out, so its visibility is checked only
    // where there is one.
    if (close) {
        EXPECT_FALSE(close->isHidden());
    }
    auto plain = std::make_shared<OVCustomAlertWindowController>();
    EXPECT_EQ(plain->titleField->font(), OVFont::alertTitleFont());
    EXPECT_EQ(plain->descriptionField->font(), OVFont::alertDescriptionFont());
    EXPECT_EQ(plain->window()->backgroundColor(), ui::Color::rgb(57.0 / 255.0, 61.0 / 255.0, 66.0 / 255.0));
}

TEST_F(OVCustomAlertWindowControllerTest, AWindowShownWithoutARunStopsNoOtherRun) {
    auto running = alert({"OK"});
    auto shown = alert({"Got it"});
    auto recorder = std::make_shared<Recorder>();
    shown->setAlertDelegate(recorder);
    shown->showSuppressButtonWithTitle("Do not show this again.", 0);
    // Both alerts answer 0 for their first button, so the result of runModal() alone could not
    // tell whose press ended the run. This flag does, and starting at false it also fails the test
    // if the block was not executed.
    bool stillRunning = false;
    fnd::RunLoop::main().perform(
        [&] {
            shown->window()->makeKeyAndOrderFront();
            shown->suppressCheckboxButton->performClick(nullptr);
            shown->button1->performClick(nullptr);
            stillRunning = ui::Application::shared().modalWindow() == running->window().get();
            running->button1->performClick(nullptr);
        },
        {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(running->runModal(), 0);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(recorder->states, std::vector<int>({1}));
    settle();
    EXPECT_FALSE(shown->window()->isVisible());
}

TEST_F(OVCustomAlertWindowControllerTest, TextsAreDrawnInTheAlertFontsAndColours) {
    auto window = alert({"OK"}, "Delete Playlist?");
    window->showSuppressButtonWithTitle("Do not show this again.", 0);
    const struct {
        const char* what;
        ui::View* view;
        std::string text;
        ui::Font font;
        ui::Color colour;
    } cases[] = {
        {"title", window->titleField.get(), "Delete Playlist?", OVFont::alertTitleFont(),
         ui::Color::rgb(237.0 / 255.0, 237.0 / 255.0, 237.0 / 255.0)},
        {"message", window->descriptionField.get(), window->alertDescription(), OVFont::alertDescriptionFont(),
         ui::Color::rgb(182.0 / 255.0, 186.0 / 255.0, 193.0 / 255.0)},
        {"button", window->button1.get(), "OK", OVFont::alertButtonFont(),
         ui::Color::rgb(195.0 / 255.0, 202.0 / 255.0, 212.0 / 255.0)},
        {"box", window->suppressCheckboxButton.get(), "Do not show this again.",
         OVFont::defaultExtraLightFontWithSize(14), ui::Color::rgb(195.0 / 255.0, 202.0 / 255.0, 212.0 / 255.0, 0.8)},
    };
    // Each view must draw its whole string as its first text operation, even the message that
    // wraps over several lines. The attributes come from that operation's first run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto texts = drawnTexts(*c.view);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, c.text);
        ASSERT_FALSE(texts[0].runs.empty());
        EXPECT_EQ(texts[0].runs[0].attributes.font, c.font);
        EXPECT_EQ(texts[0].runs[0].attributes.foregroundColor, c.colour);
    }
}

} // namespace

namespace {

// The keyboard starts on the button Return presses, its ring showing; Tab and Shift+Tab then reach every answer and
// the box, each with a ring, and never the title or the message.
TEST_F(OVCustomAlertWindowControllerTest, TheDefaultButtonStartsWithTheFocusAndTabVisitsEveryAnswer) {
    auto window = alert({"Replace", "Rename", "Cancel"});
    window->showSuppressButtonWithTitle("Do not show this again.", 0);
    // -1 is neither a button index nor the closed answer of -1000, so any other value at the end
    // proves that the callback was called.
    int64_t answer = -1;
    window->showWithAnswer([&answer](int64_t given) { answer = given; });
    auto& shown = *window->window();
    shown.displayIfNeeded();
    EXPECT_EQ(shown.firstResponder(), window->button1.get());
    // Edge pixels are taken once with the focus on the button and once with none, each after a
    // redraw so that the picture is current. At least a quarter must differ: of 200 edge pixels,
    // 50 or more.
    const auto focused = controls::test::detail::edgePixels(shown, *window->button1);
    shown.makeFirstResponder(nullptr);
    shown.displayIfNeeded();
    const auto unfocused = controls::test::detail::edgePixels(shown, *window->button1);
    EXPECT_GE(controls::test::detail::changed(focused, unfocused) * 4, static_cast<int>(focused.size()))
        << "the default button shows its ring from the start";

    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        // A set ignores order and repeated stops. It proves that the three answers and the box are
        // all reached and that nothing else is, in both directions.
        std::set<ui::View*> visited;
        for (const auto& stop : controls::test::tabAround(shown, server(), backwards)) {
            visited.insert(stop.view);
            EXPECT_TRUE(stop.showsRing()) << "changed " << stop.changedEdgePixels << " of " << stop.edgePixels;
        }
        EXPECT_EQ(visited, (std::set<ui::View*>{window->button1.get(), window->button2.get(), window->button3.get(),
                                                window->suppressCheckboxButton.get()}));
    }
    // An alert shown for an answer keeps itself until it has one.
    window->button3->performClick(nullptr);
    settle();
    EXPECT_NE(answer, -1);
}

} // namespace
