/*
 * Drives text fields and their editors with simulated keys and clicks in windows, and records
 * drawing where looks matter. A field has an editor just while it is being edited, so most tests
 * put the field into a window, make it first responder and then inspect currentEditor(). In one
 * kind of window the search fields share a single editor; its delegate shows which field it serves
 * and must be cleared when that field stops editing or goes away. Actions, notifications and
 * delegate calls are collected in counters and lists, so a message that should not be sent is
 * noticed too.
 */
#include "app/controls/OVCustomPasswordTextField.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVCustomTextEditor.h"
#include "app/controls/OVCustomTextField.h"
#include "app/controls/OVCustomTextFieldCell.h"
#include "app/controls/OVCustomTextFieldEditor.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/OrvoWindow.h"
#include "app/controls/customTextView.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

class Sink : public ui::Responder {
public:
    void clicked(ui::Control*) { ++actions; }
    int actions = 0;
};

class OVTextFieldsTest : public ui::test::UiTest {
protected:
    // The window type decides which editor a search field gets: OrvoWindow supplies the shared
    // search editor, the default a standard one. The caller keeps the window alive through the
    // returned pointer.
    template <typename W = ui::Window> std::shared_ptr<W> showWindow() {
        auto window = std::make_shared<W>(ui::Rect(100, 100, 400, 200), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        return window;
    }
};

TEST_F(OVTextFieldsTest, SearchFieldsOfAnOrvoWindowShareTheSearchEditorAndItsArrowsGoToTheResults) {
    // Collects key and click notifications in one list, so their order and number are checked
    // together. It is declared before the observer tokens and so outlives them, as both observers
    // write to it by reference.
    std::vector<std::string> posted;
    auto keyToken = fnd::NotificationCenter::defaultCenter().addObserver(
        OVCustomTextEditor::kArrowKeyDownNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) {
            // The notification carries the key event itself as its object, in a form without type,
            // so the cast relies on the sender passing a ui::Event.
            posted.push_back("key:" + std::to_string(static_cast<const ui::Event*>(n.object)->keyCode()));
        });
    auto clickToken = fnd::NotificationCenter::defaultCenter().addObserver(
        OVCustomTextEditor::kArrowMouseDownNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { posted.push_back("click"); });

    auto window = showWindow<OrvoWindow>();
    auto search = std::make_shared<OVCustomSearchField>(ui::Rect(20, 20, 200, 24));
    auto plain = std::make_shared<ui::TextField>(ui::Rect(20, 60, 200, 24));
    window->contentView()->addSubview(search);
    window->contentView()->addSubview(plain);
    window->makeFirstResponder(search.get());
    // The test must stop here if the editor is wrong, since the pointer is dereferenced below.
    ASSERT_EQ(search->currentEditor(), OrvoWindow::sharedSearchFieldEditor().get());
    EXPECT_TRUE(OrvoWindow::sharedSearchFieldEditor()->isFieldEditor());
    headless().typeText("bass");
    ui::TextView& editor = *search->currentEditor();
    // Puts the caret in the middle of "bass". At either end, an arrow that wrongly moved it to the
    // start or end of the line could go unnoticed.
    editor.setSelectedRange({2, 0});
    headless().pressKey(ui::KeyCodes::kUpArrow);
    headless().pressKey(ui::KeyCodes::kDownArrow);
    EXPECT_EQ(editor.selectedRange().location, 2u); // the caret stays
    headless().pressKey(ui::KeyCodes::kLeftArrow);
    EXPECT_EQ(editor.selectedRange().location, 1u); // left and right move it as usual
    // One entry for up and one for down; the left arrow is handled by the editor and posts
    // nothing.
    EXPECT_EQ(posted, (std::vector<std::string>{"key:126", "key:125"}));
    // The point lies inside the field and is converted to window coordinates, which is what a null
    // view stands for.
    headless().click(*window, search->convertPointToView({30, 12}, nullptr));
    EXPECT_EQ(posted.back(), "click");

    // Other fields edit with the window's usual editor; the search editor lets go of the search field.
    window->makeFirstResponder(plain.get());
    EXPECT_NE(plain->currentEditor(), OrvoWindow::sharedSearchFieldEditor().get());
    EXPECT_EQ(OrvoWindow::sharedSearchFieldEditor()->delegate(), nullptr);
    // Empties the list, so that the checks below see just what is posted from here on.
    posted.clear();
    headless().pressKey(ui::KeyCodes::kUpArrow);
    EXPECT_TRUE(posted.empty());

    // A search field in a plain window gets the platform's editor and posts nothing.
    auto other = showWindow();
    auto elsewhere = std::make_shared<OVCustomSearchField>(ui::Rect(20, 20, 200, 24));
    other->contentView()->addSubview(elsewhere);
    other->makeFirstResponder(elsewhere.get());
    EXPECT_NE(elsewhere->currentEditor(), OrvoWindow::sharedSearchFieldEditor().get());
    headless().pressKey(ui::KeyCodes::kDownArrow);
    EXPECT_TRUE(posted.empty());
    other->makeFirstResponder(nullptr);

    // A search field that goes away while it edits leaves the editor without a delegate.
    window->makeFirstResponder(search.get());
    // Editing again makes the field the delegate once more. Without this check, the null at the
    // end could simply be left over from the earlier change of field.
    EXPECT_EQ(OrvoWindow::sharedSearchFieldEditor()->delegate(), search.get());
    search->removeFromSuperview();
    // Removing the field gives up the view tree's ownership and this gives up the test's. The
    // shared editor lives on, so a delegate still pointing at the field would dangle.
    search.reset();
    EXPECT_EQ(OrvoWindow::sharedSearchFieldEditor()->delegate(), nullptr);
}

// A click sends the line's action and places no caret of its own; the window makes a field that takes the keyboard
// its first responder all the same, so what is typed next lands in it. A line that takes no keyboard (a clickable
// label) only sends its action.
TEST_F(OVTextFieldsTest, ALineFieldClickSendsTheActionAndAnEditableOneTakesTheTypingAndItsLineIsTheBottomEdge) {
    auto window = showWindow();
    struct Case {
        const char* name;
        bool editable;
    };
    for (const Case c : {Case{"editable field", true}, Case{"clickable label", false}}) {
        SCOPED_TRACE(c.name);
        auto line = std::make_shared<OVTextLineField>(ui::Rect(20, 60, 200, 24));
        line->setEditable(c.editable);
        Sink sink;
        line->setTarget(&sink);
        line->setAction(ui::Action("clicked:", &Sink::clicked));
        window->contentView()->addSubview(line);
        // Starts with no first responder, so the typing below can reach the line just by way of
        // the click.
        window->makeFirstResponder(nullptr);
        headless().click(*window, line->convertPointToView({30, 12}, nullptr));
        EXPECT_EQ(sink.actions, 1);
        headless().typeText("alice@x.de");
        if (c.editable) {
            ASSERT_NE(line->currentEditor(), nullptr);
            // While a field is edited, the window's first responder is the field's editor and not
            // the field.
            EXPECT_EQ(window->firstResponder(), line->currentEditor());
            EXPECT_EQ(line->currentEditor()->string(), "alice@x.de");
        } else {
            EXPECT_EQ(line->currentEditor(), nullptr);
            EXPECT_EQ(line->stringValue(), "");
        }
        // Ends editing before the line is removed, so the next case does not start with an editor
        // left over from this one.
        window->makeFirstResponder(nullptr);
        line->removeFromSuperview();
    }

    auto field = std::make_shared<OVTextLineField>(ui::Rect(20, 20, 200, 24));
    window->contentView()->addSubview(field);

    // Records afresh on each call, so a later call sees the colour set in between.
    auto strokes = [&] { return controls::test::recordDrawing(*field, Kind::Stroke); };
    size_t bezel = strokes().size(); // without a colour, the field's own drawing alone
    field->setBaseLineColor(ui::Color::red());
    auto lines = strokes();
    ASSERT_EQ(lines.size(), bezel + 1);
    // The base line comes last, after the field's own strokes. It spans the full width at y = 24,
    // which is the bottom edge because y grows downwards here.
    const auto& line = lines.back();
    EXPECT_EQ(line.path.elements().front().points[0], ui::Point(0, 24));
    EXPECT_EQ(line.path.elements().back().points[0], ui::Point(200, 24));
    EXPECT_EQ(line.paint.color, ui::Color::red());
    EXPECT_EQ(line.path.lineWidth(), 1.0);
}

TEST_F(OVTextFieldsTest, CustomFieldCellAndEditorLooks) {
    auto window = showWindow();
    auto field = std::make_shared<OVCustomTextField>(ui::Rect(20, 20, 200, 24));
    // The cell's six letters are the selection length expected after the click.
    field->setCell(std::make_shared<OVCustomTextFieldCell>("volume"));
    field->setEditable(true);
    field->setSelectable(true);
    window->contentView()->addSubview(field);
    // The field keeps drawing its background even when told not to.
    field->setDrawsBackground(false);
    EXPECT_TRUE(field->drawsBackground());
    EXPECT_FALSE(field->acceptsFirstMouse(nullptr));

    // Red stands for no fill at all, so a missing background cannot pass for the clear one
    // expected at first.
    auto firstFill = [&] {
        auto fills = controls::test::recordDrawing(*field, Kind::Fill);
        return fills.empty() ? ui::Color::red() : fills.front().paint.color;
    };
    EXPECT_EQ(firstFill(), ui::Color::clear());
    // A click edits with the whole text selected and a light caret; the cell darkens meanwhile.
    headless().click(*window, field->convertPointToView({30, 12}, nullptr));
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(field->currentEditor()->selectedRange().length, 6u);
    EXPECT_EQ(field->currentEditor()->insertionPointColor(), ui::Color::whiteColor().withAlphaComponent(0.8));
    EXPECT_EQ(firstFill(), themeColor292B30());

    // The field editor's caret is drawn 4 points lower (its coordinates are flipped).
    OVCustomTextFieldEditor editor;
    // The editor is drawn by hand here, so the test has to provide a current graphics context. The
    // scope makes it current and, being declared last, ends before the context and canvas it
    // depends on.
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, true);
    ui::GraphicsContext::Scope scope(context);
    editor.drawInsertionPointInRect({10, 2, 1, 16}, ui::Color::whiteColor(), true);
    // The last argument says whether the caret is in its visible phase. With false nothing may be
    // painted, which is why a single fill is expected from the two calls.
    editor.drawInsertionPointInRect({10, 2, 1, 16}, ui::Color::whiteColor(), false);
    auto fills = canvas.operations(Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // The y moves from 2 to 2 + 4 = 6, and the size stays the same.
    EXPECT_EQ(fills[0].path.bounds(), ui::Rect(10, 6, 1, 16));
}

// The callback brings no text with it, so the listener reads the field at that moment. This shows
// that the field already holds the new text when it tells its delegate. The field is held by
// reference and must outlive any call.
class SearchListener : public OVCustomSearchFieldDelegate {
public:
    explicit SearchListener(OVCustomSearchField& field) : field_(field) {}
    void searchFieldTextDidChange() override { seen.push_back(field_.stringValue()); }
    std::vector<std::string> seen;

private:
    OVCustomSearchField& field_;
};

TEST_F(OVTextFieldsTest, SearchFieldTellsOnlyItsDelegateOfEachChange) {
    auto window = showWindow();
    auto search = std::make_shared<OVCustomSearchField>(ui::Rect(20, 20, 200, 24));
    // Asks for the action on every keystroke. The count of 0 further down shows that the field
    // sends none even so.
    search->setSendsSearchStringImmediately(true);
    Sink sink;
    search->setTarget(&sink);
    search->setAction(ui::Action("clicked:", &Sink::clicked));
    // Counts the usual text change notification from this one field, which must not be posted
    // either.
    int notes = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::TextField::kTextDidChangeNotification, search.get(), nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++notes; });
    window->contentView()->addSubview(search);
    window->makeFirstResponder(search.get());

    headless().typeText("a"); // no delegate: ignored
    auto listener = std::make_shared<SearchListener>(*search);
    search->setCustomDelegate(listener);
    headless().typeText("b");
    headless().typeText("c");
    // The "a" typed before there was a delegate is missing as an entry of its own but is part of
    // the text, so the first entry is "ab".
    EXPECT_EQ(listener->seen, (std::vector<std::string>{"ab", "abc"}));
    EXPECT_EQ(sink.actions, 0);
    EXPECT_EQ(notes, 0);

    // The rounded clip replaces the one it is given; the background fills the bounds under it.
    search->setBackgroundColor(ui::Color::red());
    auto ops = controls::test::recordDrawing(*search);
    auto reset = std::find_if(ops.begin(), ops.end(), [](auto& op) { return op.kind == Kind::ResetClip; });
    ASSERT_NE(reset, ops.end());
    // The three operations must follow each other directly. The old clip has to go before the new
    // one is added, as clips otherwise intersect, and the fill has to come after the clip or the
    // corners would be painted square.
    ASSERT_EQ((reset + 1)->kind, Kind::Clip);
    EXPECT_EQ((reset + 1)->path, ui::BezierPath::roundedRect({0, 0, 200, 24}, 4, 4));
    ASSERT_EQ((reset + 2)->kind, Kind::Fill);
    EXPECT_EQ((reset + 2)->paint.color, ui::Color::red());
    EXPECT_EQ((reset + 2)->path, ui::BezierPath::rect({0, 0, 200, 24}));
}

// Accepts the keyboard, which makes it a place the text view can hand its keys to, and notes the
// code of each key it gets.
class KeyCounter : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event& event) override { keys.push_back(event.keyCode()); }
    std::vector<uint16_t> keys;
};

TEST_F(OVTextFieldsTest, PlainTextViewHandsItsKeysOn) {
    auto window = showWindow();
    auto text = std::make_shared<customTextView>(ui::Rect(10, 10, 100, 40));
    window->contentView()->addSubview(text);
    window->makeFirstResponder(text.get());
    headless().pressKey(ui::KeyCodes::kTab, "\t"); // alone in the loop: nowhere to go, nothing typed
    EXPECT_EQ(text->string(), "");
    EXPECT_EQ(window->firstResponder(), text.get());

    auto next = std::make_shared<KeyCounter>(ui::Rect(10, 60, 100, 40));
    window->contentView()->addSubview(next);
    // The text view needs the keyboard back before typing, now that there is a second view to hand
    // it to.
    window->makeFirstResponder(text.get());
    headless().typeText("x");
    EXPECT_EQ(text->string(), "");
    // The letter is not lost on the way: it stays out of the text view and arrives at the next
    // view exactly once.
    EXPECT_EQ(next->keys.size(), 1u);
}

TEST_F(OVTextFieldsTest, SecureFieldsStyleTheirEditorWhenAsked) {
    auto window = showWindow();
    auto secure = std::make_shared<OVSecureTextField>(ui::Rect(20, 20, 200, 24));
    auto password = std::make_shared<OVCustomPasswordTextField>(ui::Rect(20, 60, 200, 24));
    // The two fields are of different types, so both are cast to their common base to fit into one
    // list.
    for (auto field :
         {std::static_pointer_cast<ui::TextField>(secure), std::static_pointer_cast<ui::TextField>(password)}) {
        field->setEditable(true);
        window->contentView()->addSubview(field);
    }
    // Checked before any field is edited: without an editor there is no caret to style, but the
    // field's own focus ring is already off.
    EXPECT_EQ(password->currentEditor(), nullptr);
    EXPECT_EQ(password->focusRingType(), ui::FocusRingType::None) << "set whether or not it edits";

    window->makeFirstResponder(secure.get());
    ASSERT_NE(secure->currentEditor(), nullptr);
    // The caret colours differ by field: white at 0.8 here, and white at 0.56 for the password
    // field below.
    EXPECT_EQ(secure->currentEditor()->insertionPointColor(), ui::Color::whiteColor().withAlphaComponent(0.8));
    EXPECT_EQ(secure->currentEditor()->focusRingType(), ui::FocusRingType::None);

    window->makeFirstResponder(password.get());
    EXPECT_EQ(password->currentEditor()->insertionPointColor(), ui::Color::deviceRGB(1, 1, 1, 0.56));
    // A new stroke colour must reach the editor already in use, without editing having to start
    // again.
    password->setStrokeColor(ui::Color::red());
    EXPECT_EQ(password->currentEditor()->insertionPointColor(), ui::Color::red());
}

} // namespace
