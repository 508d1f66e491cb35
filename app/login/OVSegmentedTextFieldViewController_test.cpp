/*
 * Drives the six-box field with simulated keys inside an `OVChildWindow` and checks four things:
 * the boxes' texts, the focus, the joined code and how often the delegate was told. The fixture
 * shows and loads the field, and its helpers reduce the state to a string such as "12-4--" and a
 * box number from 1 to 6. Typing, deleting and pasting are checked with tables whose cases share
 * one field, so each case ends the editing, refills the boxes and focuses one before it acts. The
 * last tests cover clearing, the editor shared by the boxes, and boxes that outlive their
 * controller.
 */
#include "app/login/OVSegmentedTextFieldViewController.h"

#include "app/controls/OVChildWindow.h"
#include "app/controls/OVCustomTextSegment.h"
#include "app/controls/OVOTPFieldEditor.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class RecordingDelegate : public OVSegmentedTextFieldViewControllerDelegate {
public:
    // Counts the calls only; what the code was at that moment is read from the field afterwards.
    void didEndEditingSegmentedText() override { ++told; }
    int told = 0;
};

class OVSegmentedTextFieldViewControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        ui::test::UiTest::SetUp();
        window = std::make_shared<OVChildWindow>(ui::Rect(100, 100, 400, 120), ui::Window::kTitled);
        field = std::make_shared<OVSegmentedTextFieldViewController>();
        field->setDelegate(delegate);
        // The first call of `view()` loads the nib, so the boxes exist from here on.
        field->view()->setFrameOrigin({20, 40});
        window->contentView()->addSubview(field->view());
        window->makeKeyAndOrderFront();
        // Text left on the general pasteboard by an earlier test must not reach a paste in this
        // one.
        ui::Pasteboard::generalPasteboard()->clearContents();
    }

    // Boxes are numbered from 1 here, while tags and indexes start at 0; `at` throws for a number
    // out of range.
    OVCustomTextSegment& box(int number) { return *field->segments().at(static_cast<size_t>(number - 1)); }

    // The box being edited (1 to 6), or 0 when none is.
    int focusedBox() {
        for (int number = 1; number <= 6; ++number) {
            // While a box is edited the first responder is its editor, not the box itself. The
            // null check keeps a box without an editor from matching a window without a first
            // responder.
            if (box(number).currentEditor() && window->firstResponder() == box(number).currentEditor()) {
                return number;
            }
        }
        return 0;
    }

    // A failed assertion in here leaves only this helper; the calling test runs on.
    void focus(int number) { ASSERT_TRUE(window->makeFirstResponder(&box(number))); }

    // Each box's text, "-" for an empty one.
    std::string boxes() {
        std::string shown;
        for (int number = 1; number <= 6; ++number) {
            std::string text = box(number).stringValue();
            shown += text.empty() ? "-" : text;
        }
        return shown;
    }

    // Turns the picture from `boxes()` into the code expected of it, "12-4--" into "124", as
    // `generateFinalText` skips empty boxes.
    static std::string code(std::string shown) {
        std::erase(shown, '-');
        return shown;
    }

    // Sets the texts directly instead of typing them, with '-' for an empty box. A string shorter
    // than six leaves the boxes behind it untouched.
    void fill(const std::string& digits) {
        for (size_t i = 0; i < digits.size() && i < 6; ++i) {
            box(static_cast<int>(i) + 1).setStringValue(digits[i] == '-' ? "" : std::string(1, digits[i]));
        }
    }

    // Without a text the pasteboard stays empty. The paste is sent as Command-V, so it takes the
    // way a user's paste takes through the editor.
    void pasteText(std::optional<std::string> text) {
        auto pasteboard = ui::Pasteboard::generalPasteboard();
        pasteboard->clearContents();
        if (text) {
            pasteboard->setString(*text, ui::Pasteboard::kTypeString);
        }
        headless().pressKey(ui::KeyCodes::kV, "v", ui::Event::kCommandFlag);
    }

    // The field holds its delegate weakly, so the fixture has to keep it alive.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<OVChildWindow> window;
    std::shared_ptr<OVSegmentedTextFieldViewController> field;
};

TEST_F(OVSegmentedTextFieldViewControllerTest, NibGivesSixTaggedBoxesInOrderWithTheirLook) {
    const auto& segments = field->segments();
    ASSERT_EQ(segments.size(), 6u);
    const std::vector<std::shared_ptr<OVCustomTextSegment>> outlets = {
        field->segment1, field->segment2, field->segment3, field->segment4, field->segment5, field->segment6};
    for (size_t index = 0; index < segments.size(); ++index) {
        EXPECT_EQ(segments[index], outlets[index]);
        EXPECT_EQ(segments[index]->tag(), static_cast<int>(index));
        EXPECT_EQ(segments[index]->delegate(), field.get());
        EXPECT_EQ(segments[index]->textDelegate().lock().get(), field.get());
        // Each box starts to the right of where the one before it ends: box 1 ends at 40 and box 2
        // starts at 50.
        if (index > 0) {
            EXPECT_GT(segments[index]->frame().minX(), segments[index - 1]->frame().maxX());
        }
        ASSERT_NE(segments[index]->layer(), nullptr);
        EXPECT_EQ(segments[index]->layer()->borderWidth(), 1.0);
        EXPECT_EQ(segments[index]->layer()->cornerRadius(), 3.0);
        // Exact comparison of the doubles works because both sides come from the same division by
        // 255.
        EXPECT_EQ(segments[index]->layer()->borderColor(), ui::Color::rgb(36 / 255.0, 36 / 255.0, 37 / 255.0));
        EXPECT_EQ(segments[index]->layer()->backgroundColor(), ui::Color::rgb(19 / 255.0, 20 / 255.0, 23 / 255.0));
        EXPECT_EQ(segments[index]->textColor(), ui::Color::rgb(221 / 255.0, 221 / 255.0, 221 / 255.0));
    }
    EXPECT_EQ(field->nextSegment(box(1)), field->segment2);
    EXPECT_EQ(field->nextSegment(box(6)), nullptr);
}

TEST_F(OVSegmentedTextFieldViewControllerTest, TypedDigitsMoveOnAndTheSixthCompletesTheCode) {
    focus(1);
    // One key at a time, because each digit has to land in the box the one before it moved the
    // focus to.
    for (char digit : std::string("12345")) {
        headless().typeText(std::string(1, digit));
    }
    EXPECT_EQ(boxes(), "12345-");
    EXPECT_EQ(focusedBox(), 6);
    EXPECT_EQ(field->otp(), "12345");
    // Five digits are not a complete code, so the delegate has heard nothing yet.
    EXPECT_EQ(delegate->told, 0);

    headless().typeText("6");
    EXPECT_EQ(field->otp(), "123456");
    EXPECT_EQ(delegate->told, 1);
    EXPECT_EQ(focusedBox(), 0); // after the last box the editing of the field ends
}

TEST_F(OVSegmentedTextFieldViewControllerTest, TypingIntoABoxKeepsOneDigit) {
    struct Case {
        const char* name;
        std::string before; // the boxes
        size_t caret;       // in box 1, SIZE_MAX: all selected
        std::string typed;
        std::string after;
        int focused;
    };
    // In "digit before a digit" box 1 briefly holds "75"; the remembered "5" is cut out and "7"
    // stays. In the last case box 2 already holds 9, so the editing ends and the focused box is 0.
    const Case cases[] = {
        {"letter into an empty box", "------", SIZE_MAX, "a", "------", 1},
        {"letter after a digit", "5-----", 1, "a", "5-----", 1},
        {"letter before a digit", "5-----", 0, "x", "5-----", 1},
        {"digit after a digit", "5-----", 1, "7", "7-----", 2},
        {"digit before a digit", "5-----", 0, "7", "7-----", 2},
        {"digit over a selected digit", "5-----", SIZE_MAX, "7", "7-----", 2},
        {"next box already filled", "59----", 1, "7", "79----", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the edit of the case before, so that focusing box 1 starts a new one on the
        // refilled text.
        window->makeFirstResponder(nullptr);
        fill(c.before);
        focus(1);
        // SIZE_MAX leaves the selection as focusing the box made it, with the whole text selected.
        if (c.caret != SIZE_MAX) {
            box(1).currentEditor()->setSelectedRange({c.caret, 0});
        }
        headless().typeText(c.typed);
        EXPECT_EQ(boxes(), c.after);
        EXPECT_EQ(focusedBox(), c.focused);
    }
}

TEST_F(OVSegmentedTextFieldViewControllerTest, DeleteEmptiesTheBoxOrStepsBackAndAlwaysTellsTheDelegate) {
    struct Case {
        const char* name;
        std::string before;
        int focused;
        uint16_t key;
        std::string after;
        int focusedAfter;
    };
    // Both delete keys are expected to act alike: a filled box is emptied and keeps the focus, an
    // empty one hands the deletion to the box before it.
    const Case cases[] = {
        {"backspace in a filled box", "1234--", 3, ui::KeyCodes::kDelete, "12-4--", 3},
        {"backspace from empty box 4", "123---", 4, ui::KeyCodes::kDelete, "12----", 3},
        {"forward delete in a filled box", "1234--", 2, ui::KeyCodes::kForwardDelete, "1-34--", 2},
        {"forward delete from an empty box", "123---", 4, ui::KeyCodes::kForwardDelete, "12----", 3},
        {"backspace in the first empty box", "------", 1, ui::KeyCodes::kDelete, "------", 1},
        {"backspace in a complete code", "123456", 6, ui::KeyCodes::kDelete, "12345-", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->makeFirstResponder(nullptr);
        fill(c.before);
        focus(c.focused);
        // The count runs on through all cases, so each one is measured from where it starts.
        int toldBefore = delegate->told;
        headless().pressKey(c.key);
        EXPECT_EQ(boxes(), c.after);
        EXPECT_EQ(focusedBox(), c.focusedAfter);
        EXPECT_EQ(field->otp(), code(c.after));
        // One call per key, even in the empty first box where no text changes.
        EXPECT_EQ(delegate->told, toldBefore + 1);
    }
}

TEST_F(OVSegmentedTextFieldViewControllerTest, PasteSpreadsDigitsFromTheFocusedBox) {
    struct Case {
        const char* name;
        int focused;
        std::optional<std::string> pasted;
        std::string after;
        int focusedAfter;
        int told;
    };
    // Four digits into box 3 fill the row to its end but make a code of only four, so the delegate
    // is not told. The no-break space is the bytes C2 A0; its literal is split because the digits
    // after it would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"six digits into box 1", 1, "123456", "123456", 0, 1},
        {"with blanks and line breaks", 1, " 12 34\n5\t6\r\n", "123456", 0, 1},
        {"with a no-break space", 1,
         "123\xC2\xA0"
         "456",
         "123456", 0, 1},
        {"seven digits", 1, "1234567", "123456", 0, 1},
        {"four digits into box 3", 3, "1234", "--1234", 0, 0},
        {"two digits into box 3", 3, "12", "--12--", 5, 0},
        {"a hyphen among digits", 1, "12-456", "------", 1, 0},
        {"a letter among digits", 1, "12a456", "------", 1, 0},
        {"only blanks", 1, " \n", "------", 1, 0},
        {"nothing on the pasteboard", 1, std::nullopt, "------", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->makeFirstResponder(nullptr);
        fill("------");
        delegate->told = 0;
        focus(c.focused);
        pasteText(c.pasted);
        EXPECT_EQ(boxes(), c.after);
        EXPECT_EQ(focusedBox(), c.focusedAfter);
        // A refused paste rebuilds the code too: the hyphen case follows one that left "12" and
        // still has to end with an empty code.
        EXPECT_EQ(field->otp(), code(c.after));
        EXPECT_EQ(delegate->told, c.told);
    }
}

TEST_F(OVSegmentedTextFieldViewControllerTest, PastedCodeIntoBoxThreeCompletesAFilledStart) {
    fill("12----");
    focus(3);
    pasteText("3456");
    EXPECT_EQ(field->otp(), "123456");
    // "12" and "3456" join to six digits. The delegate is told once for the whole paste, not once
    // for each digit.
    EXPECT_EQ(delegate->told, 1);
}

TEST_F(OVSegmentedTextFieldViewControllerTest, ClearAllEmptiesTheCodeAndFocusesTheFirstBox) {
    focus(1);
    // Completing the code ends the editing, so the focus found on box 1 afterwards is the work of
    // `clearAll`.
    pasteText("123456");
    ASSERT_EQ(field->otp(), "123456");
    field->clearAll();
    EXPECT_EQ(field->otp(), "");
    EXPECT_EQ(boxes(), "------");
    EXPECT_EQ(focusedBox(), 1);
    // Typing has to work as in a fresh field, whatever text was remembered from the edit before.
    headless().typeText("4");
    EXPECT_EQ(boxes(), "4-----");
    EXPECT_EQ(focusedBox(), 2);
}

TEST_F(OVSegmentedTextFieldViewControllerTest, BoxesLetTheEditorGoWhenTheFocusLeaves) {
    focus(2);
    // The boxes share one editor. The same object is looked at below while its delegate changes
    // from box 2 to box 4 and then to none.
    auto* editor = dynamic_cast<OVOTPFieldEditor*>(box(2).currentEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->editorDelegate().lock().get(), static_cast<OVOTPFieldEditorDelegate*>(&box(2)));
    EXPECT_FALSE(editor->drawsBackground());
    focus(4);
    EXPECT_EQ(editor->editorDelegate().lock().get(), static_cast<OVOTPFieldEditorDelegate*>(&box(4)));
    window->makeFirstResponder(nullptr);
    EXPECT_EQ(editor->editorDelegate().lock(), nullptr);
    // With no box behind it the editor deletes and pastes nothing.
    editor->deleteBackward();
    editor->pasteFromPasteboard();
    // A deletion that reached the field would have told the delegate, whatever the boxes held.
    EXPECT_EQ(delegate->told, 0);
}

TEST_F(OVSegmentedTextFieldViewControllerTest, ControllerGoingFirstLeavesTheBoxesHarmless) {
    // This reference keeps the box alive after the controller is gone.
    auto boxOne = field->segment1;
    focus(1);
    window->makeFirstResponder(nullptr);
    field.reset();
    EXPECT_EQ(boxOne->delegate(), nullptr);
    // The box's weak text delegate has expired, so both calls must find nobody to pass the event
    // to and return.
    boxOne->didPerformDeletion();
    boxOne->didPerformPaste("123456");
}

} // namespace
