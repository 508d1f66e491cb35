/*
 * Checks that deletions and pastes typed into a box reach the boxes' owner, and that neither the
 * box nor its editor changes text by itself. The fixture puts two tagged boxes in an
 * `OVChildWindow`, whose editor moves to whichever box has the focus. Key presses and clicks go
 * through the headless platform, and the recording owner notes each call with the box's tag, so a
 * test can compare both the order and the destination. The last test draws a box and an editor
 * outside a window.
 */
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVCustomTextSegment.h"
#include "app/controls/OVOTPFieldEditor.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

// What the boxes' owner hears.
class RecordingOwner : public OVCustomTextFieldDelegate {
public:
    // Only notes the call and leaves the segment alone, so any change of text seen in a test would
    // come from the editor itself.
    void handleDeletion(OVCustomTextSegment& segment) override { heard.push_back("delete " + name(segment)); }
    void handlePaste(const std::string& text, OVCustomTextSegment& segment) override {
        heard.push_back("paste " + text + " " + name(segment));
    }
    static std::string name(OVCustomTextSegment& segment) { return std::to_string(segment.tag()); }
    std::vector<std::string> heard;
};

class OVOTPFieldEditorTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        ui::test::UiTest::SetUp();
        window = std::make_shared<OVChildWindow>(ui::Rect(100, 100, 300, 100), ui::Window::kTitled);
        // The tag doubles as the index in `boxes` and as the suffix in the owner's log; the boxes
        // start at x = 20 and x = 80 and do not overlap.
        for (int tag = 0; tag < 2; ++tag) {
            auto box = std::make_shared<OVCustomTextSegment>(ui::Rect(20 + 60 * tag, 20, 40, 44));
            box->setTag(tag);
            box->setTextDelegate(owner);
            window->contentView()->addSubview(box);
            boxes.push_back(box);
        }
        window->makeKeyAndOrderFront();
        // The general pasteboard is shared, so whatever an earlier test put there is dropped
        // first.
        ui::Pasteboard::generalPasteboard()->clearContents();
    }

    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<OVChildWindow> window;
    std::vector<std::shared_ptr<OVCustomTextSegment>> boxes;
};

TEST_F(OVOTPFieldEditorTest, DeleteAndPasteGoToTheOwnerOfTheFocusedBoxAndChangeNoText) {
    boxes[1]->setStringValue("7");
    ASSERT_TRUE(window->makeFirstResponder(boxes[1].get()));
    auto* editor = dynamic_cast<OVOTPFieldEditor*>(boxes[1]->currentEditor());
    ASSERT_NE(editor, nullptr);
    // The caret goes behind the digit, where an ordinary backward delete would remove the "7"; the
    // unchanged text below therefore proves that the key was diverted.
    editor->setSelectedRange({1, 0});

    headless().pressKey(ui::KeyCodes::kDelete);
    headless().pressKey(ui::KeyCodes::kForwardDelete);
    headless().pressKey(ui::KeyCodes::kDelete, {}, ui::Event::kOptionFlag);
    // The space must arrive untouched: picking the digits out is left to the owner.
    ui::Pasteboard::generalPasteboard()->setString("12 34", ui::Pasteboard::kTypeString);
    headless().pressKey(ui::KeyCodes::kV, "v", ui::Event::kCommandFlag);
    headless().pressKey(ui::KeyCodes::kV, "v", ui::Event::kControlFlag);

    EXPECT_EQ(owner->heard,
              (std::vector<std::string>{"delete 1", "delete 1", "delete 1", "paste 12 34 1", "paste 12 34 1"}));
    EXPECT_EQ(editor->string(), "7");
    EXPECT_EQ(boxes[1]->stringValue(), "7");
    EXPECT_EQ(boxes[1]->textLength(), 1u);

    // "paste:" sent to the text view, as the application sends it for its key equivalent, goes the same way.
    static_cast<ui::TextView*>(editor)->paste(nullptr);
    EXPECT_EQ(owner->heard.back(), "paste 12 34 1");
    // Back to five entries, so that the size check below shows the empty pasteboard added none.
    owner->heard.pop_back();

    // A pasteboard without text says nothing.
    ui::Pasteboard::generalPasteboard()->clearContents();
    headless().pressKey(ui::KeyCodes::kV, "v", ui::Event::kCommandFlag);
    EXPECT_EQ(owner->heard.size(), 5u);

    // Other keys edit as usual.
    headless().pressKey(ui::KeyCodes::kLeftArrow);
    // The caret was at 1, so one step left puts it at 0, which shows that the key reached the base
    // text view.
    EXPECT_EQ(editor->selectedRange().location, 0u);
}

TEST_F(OVOTPFieldEditorTest, EditorFollowsTheFocusFromBoxToBox) {
    ASSERT_TRUE(window->makeFirstResponder(boxes[0].get()));
    auto* editor = dynamic_cast<OVOTPFieldEditor*>(boxes[0]->currentEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->drawsBackground());
    ASSERT_TRUE(window->makeFirstResponder(boxes[1].get()));
    // The same pointer as for the first box: one editor is shared, and its delegate has to change
    // with the focus.
    EXPECT_EQ(boxes[1]->currentEditor(), editor);
    headless().pressKey(ui::KeyCodes::kDelete);
    window->makeFirstResponder(nullptr);
    // With no box being edited, a direct call must reach nobody, so the log still holds only the
    // earlier deletion.
    editor->deleteBackward();
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"delete 1"}));

    // A click starts editing too.
    headless().click(*window, boxes[0]->convertPointToView({20, 22}, nullptr));
    ASSERT_EQ(boxes[0]->currentEditor(), editor);
    headless().pressKey(ui::KeyCodes::kForwardDelete);
    EXPECT_EQ(owner->heard.back(), "delete 0");
}

TEST_F(OVOTPFieldEditorTest, BoxAndEditorDrawOnlyTheirTextCentred) {
    OVCustomTextSegment box(ui::Rect(0, 0, 40, 44));
    box.setStringValue("8");
    auto texts = recordDrawing(box);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0].kind, Kind::Text);
    ui::Size size = box.attributedStringValue().size();
    EXPECT_NEAR(texts[0].origin.x, (40 - size.width) / 2, 1e-9);
    EXPECT_NEAR(texts[0].origin.y, (44 - size.height) / 2, 1e-9);

    OVOTPFieldEditor editor(ui::Rect(0, 0, 40, 44));
    editor.setString("3");
    // Even with the background switched on, a single text operation is expected, because the
    // editor's own `drawRect` paints none. Without a window there is no caret either.
    editor.setDrawsBackground(true);
    auto drawn = recordDrawing(editor);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].kind, Kind::Text);
    size = editor.attributedString().size();
    EXPECT_NEAR(drawn[0].origin.x, (40 - size.width) / 2, 1e-9);
    EXPECT_NEAR(drawn[0].origin.y, (44 - size.height) / 2, 1e-9);
}

} // namespace
