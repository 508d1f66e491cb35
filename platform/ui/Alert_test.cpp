/*
 * Puts alerts on a headless screen and checks the answers they give, their layout and their
 * drawing. The modal tests queue a step first and then call runModal, since that call blocks until
 * the queued step presses something. The layout and drawing tests call window() once the alert is
 * set up, because that call lays out the views whose frames they read. The alerts come from one
 * helper, so the button codes and the message text are the same throughout.
 */
#include "platform/ui/Alert.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

class AlertTest : public test::UiTest {
protected:
    // The order of the calls fixes the codes: "Keep" answers 1000, "Hide" 1001 and "Cancel" 1002.
    // The layout test finds the message field by this exact text, so the two strings must change
    // together.
    std::shared_ptr<Alert> keepOnDockQuestion() {
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("Keep the application in the task bar?");
        alert->setInformativeText("You can change this later in the settings.");
        alert->addButtonWithTitle("Keep");
        alert->addButtonWithTitle("Hide");
        alert->addButtonWithTitle("Cancel");
        return alert;
    }
    // Runs `step` once the modal session is up.
    static void whileModal(std::function<void()> step) {
        // Queued for the modal mode, the step waits until runModal spins the loop in that mode. It
        // must be queued before runModal, which would otherwise wait with nothing to end it.
        fnd::RunLoop::main().perform(std::move(step), {fnd::kModalPanelRunLoopMode});
    }
};

// Covers a direct press, a mouse click and the two key equivalents. Escape expects the third code
// because "Cancel" was the third button added, not because of its position on screen.
TEST_F(AlertTest, RunModalReturnsTheCodeOfTheButtonPressed) {
    struct Case {
        std::function<void(Alert&)> press;
        int code;
    };
    const Case cases[] = {
        {[](Alert& a) { a.buttons()[1]->performClick(nullptr); }, Alert::kSecondButtonReturn},
        {[this](Alert& a) {
             Button& third = *a.buttons()[2];
             // A null view converts to window coordinates, which the simulated click on the
             // alert's window takes.
             Point middle = third.convertPointToView({third.bounds().midX(), third.bounds().midY()}, nullptr);
             headless().click(a.window(), middle);
         },
         Alert::kThirdButtonReturn},
        {[this](Alert&) { headless().pressKey(KeyCodes::kReturn, "\r"); }, Alert::kFirstButtonReturn},
        {[this](Alert&) { headless().pressKey(KeyCodes::kEscape, "\x1b"); }, Alert::kThirdButtonReturn},
    };
    for (const Case& c : cases) {
        auto alert = keepOnDockQuestion();
        // Capturing by reference works because the step runs inside runModal, while this
        // iteration's alert and case still exist.
        whileModal([&] {
            EXPECT_TRUE(alert->window().isVisible());
            EXPECT_EQ(app().keyWindow(), &alert->window());
            c.press(*alert);
        });
        EXPECT_EQ(alert->runModal(), c.code);
        EXPECT_FALSE(alert->window().isVisible());
    }
    // With three buttons in place the fourth gives a null pointer, which reads as false.
    EXPECT_FALSE(keepOnDockQuestion()->addButtonWithTitle("A fourth"));
}

TEST_F(AlertTest, LaysOutButtonsFromTheRightAndTheSuppressionCheckBox) {
    auto alert = keepOnDockQuestion();
    alert->setShowsSuppressionButton(true);
    Window& window = alert->window();
    const auto& buttons = alert->buttons();
    // The first button ends 20 from the window's right edge, and the later ones follow to its left
    // without overlapping.
    EXPECT_EQ(buttons[0]->frame().maxX(), window.frame().width() - 20);
    EXPECT_LT(buttons[1]->frame().maxX(), buttons[0]->frame().minX());
    EXPECT_LT(buttons[2]->frame().maxX(), buttons[1]->frame().minX());
    ASSERT_TRUE(alert->suppressionButton());
    EXPECT_TRUE(alert->suppressionButton()->isDescendantOf(window.contentView().get()));
    // y grows upwards, so a larger minY means the check box lies above the button row.
    EXPECT_GT(alert->suppressionButton()->frame().minY(), buttons[0]->frame().maxY());
    EXPECT_TRUE(window.writePNG(outputPath("alert.png")));
}

TEST_F(AlertTest, TextTakesTheIconColumnWhenThereIsNoIcon) {
    for (bool withIcon : {false, true}) {
        auto alert = keepOnDockQuestion();
        if (withIcon) {
            alert->setIcon(Image::blank({64, 64}));
        }
        Window& window = alert->window();
        const View* message = nullptr;
        // Starting at the full window width lets the first view further left replace it.
        double leftmostContent = window.frame().width();
        for (const auto& view : window.contentView()->subviews()) {
            if (auto* field = dynamic_cast<const TextField*>(view.get());
                field && field->stringValue() == "Keep the application in the task bar?") {
                message = field;
            }
            // Buttons are left out because they line up from the right; what remains is the text
            // and, when set, the icon.
            if (!dynamic_cast<const Button*>(view.get())) {
                leftmostContent = std::min(leftmostContent, view->frame().minX());
            }
        }
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(leftmostContent, 20) << withIcon; // nothing leaves the left margin blank
        // With the icon the text starts at 104, which leaves 84 after the margin of 20: room for
        // the 64 wide image and a gap of 20.
        EXPECT_EQ(message->frame().minX(), withIcon ? 104 : 20);
        EXPECT_EQ(message->frame().maxX(), window.frame().width() - 20);
    }
}

TEST_F(AlertTest, OnlyTheDefaultButtonIsDrawnInTheAccentColour) {
    auto alert = keepOnDockQuestion();
    // Called for its layout alone, so that the buttons have their bounds before they are drawn.
    alert->window();
    std::vector<bool> accented;
    for (const auto& button : alert->buttons()) {
        RecordingCanvas canvas;
        GraphicsContext context(canvas, true);
        // Makes the recording context current for the drawRect call; it ends with the iteration,
        // before the next button gets a new canvas.
        GraphicsContext::Scope scope(context);
        button->drawRect(button->bounds());
        auto fills = canvas.operations(RecordingCanvas::Operation::Kind::Fill);
        ASSERT_FALSE(fills.empty());
        // The first fill recorded stands for the button's background; later fills do not count.
        accented.push_back(fills.front().paint.color == Color::systemBlue());
    }
    EXPECT_EQ(accented, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(alert->window().writePNG(outputPath("alert-default-button.png")));
}

TEST_F(AlertTest, AsASheetItCompletesWithTheCode) {
    auto parent = std::make_shared<Window>(Rect(100, 100, 600, 400), Window::kTitled);
    parent->makeKeyAndOrderFront();
    // Zero is no button's code, so a handler that did not run would show.
    int answer = 0;
    {
        auto alert = keepOnDockQuestion();
        alert->beginSheetModalForWindow(*parent, [&](int code) { answer = code; });
        EXPECT_EQ(alert->window().parentWindow(), parent.get());
        // The test turns no run loop after the press, so the handler has to run and the sheet has
        // to leave its parent before the checks below.
        alert->buttons()[1]->performClick(nullptr);
    }
    EXPECT_EQ(answer, Alert::kSecondButtonReturn);
    EXPECT_TRUE(parent->childWindows().empty());
}

} // namespace
} // namespace ui
