/*
 * Drives a TextView in a real window through simulated clicks and key presses, then checks its
 * text, selection, link handling and recorded drawing. The fixture builds a read-only view with
 * two paragraphs and one link; tests that edit switch it to editable and put in their own string
 * first. Points come from the view's own caret rectangles rather than fixed pixels, so they follow
 * the font's metrics. Geometry queries take view coordinates, while clicks take window coordinates
 * and go through inWindow.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Records each clicked link as "link@index", so one string checks both values. The answer in
// handle decides what follows: true claims the click, false leaves the view to open the URL.
class LinkDelegate : public TextViewDelegate {
public:
    bool textViewClickedOnLink(TextView&, const std::string& link, size_t index) override {
        clicked.push_back(link + "@" + std::to_string(index));
        return handle;
    }
    bool handle = true;
    std::vector<std::string> clicked;
};

class TextViewTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 400, 300), Window::kTitled);
        window_->makeKeyAndOrderFront();
        text_ = std::make_shared<TextView>(Rect(10, 10, 300, 200));
        // Still selectable, since selectable_ starts out true; clicks and selections therefore
        // work in the read-only tests.
        text_->setEditable(false);
        text_->setTextContainerInset({5, 5});
        window_->contentView()->addSubview(text_);
        TextAttributes plain;
        plain.font = Font::systemFont(13);
        AttributedString notes("Read the release notes online.\nSecond paragraph here.", plain);
        TextAttributes link = plain;
        link.link = "https://example.org/notes";
        notes.setAttributes(link, {17, 5}); // "notes"
        text_->setAttributedString(notes);
    }
    Point inWindow(Point local) { return text_->convertPointToView(local, nullptr); }
    // Averages the caret positions on both sides of the character, so index and index + 1 must lie
    // on the same line. The result is in view coordinates.
    Point characterCentre(size_t index) {
        Rect before = text_->caretRectForIndex(index);
        Rect after = text_->caretRectForIndex(index + 1);
        return {(before.minX() + after.minX()) / 2, before.midY()};
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<TextView> text_;
};

TEST_F(TextViewTest, ClickingALinkTellsTheDelegateOrOpensTheURL) {
    LinkDelegate delegate;
    text_->setDelegate(&delegate);
    // Index 19 is the "t" of "notes", which spans 17 to 21.
    headless().click(*window_, inWindow(characterCentre(19)));
    EXPECT_EQ(delegate.clicked, std::vector<std::string>{"https://example.org/notes@19"});
    std::vector<std::string> opened;
    app().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // From here the delegate still sees the click but declines it, so the URL reaches the opener
    // installed above.
    delegate.handle = false;
    headless().click(*window_, inWindow(characterCentre(17)));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/notes"});
    headless().click(*window_, inWindow(characterCentre(2))); // plain text: no link
    EXPECT_EQ(opened.size(), 1u);
    // The view does not own its delegate, and this local one is destroyed before the fixture's
    // view.
    text_->setDelegate(nullptr);
}

TEST_F(TextViewTest, TheCharacterUnderAPointIsTheOneHitNotTheNearestCaretStop) {
    bool inside = false;
    // The right half of a character: the insertion index moves past it, the character under the point does not.
    Rect before = text_->caretRectForIndex(6);
    // Half a unit left of caret 7 is still on character 6 but nearer to its right edge, so the two
    // queries must differ.
    Point rightHalf{text_->caretRectForIndex(7).minX() - 0.5, before.midY()};
    EXPECT_EQ(text_->characterIndexForInsertionAtPoint(rightHalf), 7u);
    EXPECT_EQ(text_->characterIndexAtPoint(rightHalf, &inside), 6u);
    EXPECT_TRUE(inside);
    // On the second paragraph, and past the end of a line: the nearest character, not inside it.
    EXPECT_EQ(text_->characterIndexAtPoint(characterCentre(40)), 40u);
    // The view is 300 wide with an inset of 5, so x = 295 is the right edge of the text area,
    // beyond the end of the first line. The flag was left true above, so this call has to write
    // false.
    text_->characterIndexAtPoint({295, before.midY()}, &inside);
    EXPECT_FALSE(inside);
    text_->setString("");
    EXPECT_EQ(text_->characterIndexAtPoint({10, 10}, &inside), TextView::kNotFound);
    EXPECT_FALSE(inside);
}

TEST_F(TextViewTest, ReadOnlyTextIsSelectableAndWrapsItsParagraphs) {
    // The view is flipped: y grows downwards, so a lower line has the larger minY.
    ASSERT_GE(text_->caretRectForIndex(40).minY(), text_->caretRectForIndex(0).maxY()); // the second paragraph
    EXPECT_EQ(text_->caretRectForIndex(0).origin, Point(5, 5));
    // A double click selects the word.
    Point word = inWindow(characterCentre(6));
    // Two clicks at the same point make the double click.
    headless().click(*window_, word);
    headless().click(*window_, word);
    EXPECT_EQ(text_->selectedRange(), (AttributedString::Range{5, 3})); // "the"
    // Typing changes nothing.
    window_->makeFirstResponder(text_.get());
    headless().pressKey(KeyCodes::kA, "x");
    EXPECT_EQ(text_->string().substr(0, 4), "Read");
    // The selection is painted behind the text, line by line.
    text_->setSelectedRange({25, 10}); // across the line break
    // With the background off, the recorded fills are the selection's alone. The range 25 to 34
    // crosses the line break at 30, which gives one fill per line.
    text_->setDrawsBackground(false);
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    text_->drawRect(text_->bounds());
    auto fills = canvas.operations(RecordingCanvas::Operation::Kind::Fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].paint.color, *text_->selectedTextAttributes().backgroundColor);
}

TEST_F(TextViewTest, MultiLineEditingMovesBetweenLines) {
    text_->setEditable(true);
    text_->setString("abcdef\nabcdef");
    window_->makeFirstResponder(text_.get());
    // The second line starts at 7, so column 3 there is index 7 + 3 = 10.
    text_->setSelectedRange({3, 0});
    headless().pressKey(KeyCodes::kDownArrow);
    EXPECT_EQ(text_->selectedRange().location, 10u); // the same place on the next line
    // Not a field editor, so Return inserts a line break instead of ending editing. The caret
    // moves to 11, the start of "def".
    headless().pressKey(KeyCodes::kReturn);
    EXPECT_EQ(text_->string(), "abcdef\nabc\ndef");
    headless().pressKey(KeyCodes::kUpArrow); // from the start of "def" to the start of "abc"
    EXPECT_EQ(text_->selectedRange().location, 7u);
    headless().pressKey(KeyCodes::kEnd, {}, Event::kShiftFlag);
    EXPECT_EQ(text_->selectedRange(), (AttributedString::Range{7, 3}));
    // Removes the selected "abc" only; the breaks on both sides stay and leave an empty line.
    headless().pressKey(KeyCodes::kDelete);
    EXPECT_EQ(text_->string(), "abcdef\n\ndef");
}

// A field recoloured while it is being edited (its row lost the focus) keeps what is typed, the selection and the
// undo history.
TEST_F(TextViewTest, RecolouringKeepsTheTextSelectionAndHistory) {
    text_->setEditable(true);
    text_->setString("Playlist");
    window_->makeFirstResponder(text_.get());
    text_->setSelectedRange({8, 0});
    // setString cleared the history, so this insertion is the one step canUndo can report below.
    // It also makes the text nine units long, hence the range {0, 9}.
    text_->insertText("2");
    text_->setSelectedRange({0, 9});
    text_->setTextColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(text_->string(), "Playlist2");
    EXPECT_EQ(text_->selectedRange(), (AttributedString::Range{0, 9}));
    EXPECT_TRUE(text_->canUndo());
    ASSERT_TRUE(text_->attributedString().attributesAtIndex(0).foregroundColor);
    EXPECT_EQ(*text_->attributedString().attributesAtIndex(0).foregroundColor, Color::rgb(1, 0, 0));
}

} // namespace
} // namespace ui
