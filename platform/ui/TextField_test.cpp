/*
 * Drives text fields in a window with simulated clicks, key presses, input method text and a clock
 * moved by hand, then checks the field's value, the editor's selection and a log. The fixture's
 * field has one object as both delegate and action target, so editing events and actions land in a
 * single list whose order can be compared. Editing has to be started by a click or
 * makeFirstResponder before the editor is used. Later tests add other fields, windows and editor
 * suppliers to check who gets which editor.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/testsupport/LayoutAudit.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Serves as delegate and action target at once, and writes what it hears to log as short strings.
// Tests clear the log after their set-up to compare only what follows.
class EditingDelegate : public TextFieldDelegate, public Responder {
public:
    void controlTextDidBeginEditing(const Notification&) override { log.push_back("begin"); }
    void controlTextDidChange(const Notification& n) override {
        // Reads the value from the field during the notification, so the entry also shows that the
        // value was updated before the delegate was told.
        log.push_back("change:" + static_cast<const TextField*>(n.object)->stringValue());
    }
    void controlTextDidEndEditing(const Notification& n) override {
        // The number is the movement that ended editing: the tests expect 16 after Return and 0
        // after a click elsewhere.
        log.push_back("end:" + std::to_string(n.userInfo[TextView::kMovementKey].intValue()));
    }
    bool controlTextViewDoCommandBySelector(Control&, TextView&, std::string_view command) override {
        // Only these two commands are logged. Others get false, so arrows and deletion still work
        // in the editor and stay out of the log.
        if (command == "insertNewline:" || command == "cancelOperation:") {
            log.push_back(std::string(command));
            return handleCommands;
        }
        return false;
    }
    void fieldAction(TextField* sender) { log.push_back("action:" + sender->stringValue()); }

    bool handleCommands = false;
    std::vector<std::string> log;
};

class TextFieldTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(100, 100, 400, 200), Window::kTitled);
        window_->makeKeyAndOrderFront();
        field_ = std::make_shared<TextField>(Rect(20, 20, 200, 24));
        field_->setDelegate(&delegate_);
        field_->setTarget(&delegate_);
        field_->setAction(Action("fieldAction:", &EditingDelegate::fieldAction));
        window_->contentView()->addSubview(field_);
    }

    // Expects well-formed UTF-8, as the lead byte alone decides how many bytes are taken. The key
    // code is the same for every character; the string passed with it is what gets typed.
    void type(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            // One key press per character, however many bytes it takes.
            auto c = static_cast<unsigned char>(text[i]);
            size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            headless().pressKey(KeyCodes::kA, text.substr(i, n));
            i += n;
        }
    }
    // Valid only while field_ is being edited, since currentEditor() is null otherwise.
    TextView& editor() { return *field_->currentEditor(); }
    void click(const View& view, Point local) { headless().click(*window_, view.convertPointToView(local, nullptr)); }

    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> field_;
    EditingDelegate delegate_;
};

TEST_F(TextFieldTest, TypingGoesThroughTheSharedFieldEditor) {
    click(*field_, {10, 12});
    ASSERT_NE(field_->currentEditor(), nullptr);
    EXPECT_EQ(window_->firstResponder(), field_->currentEditor());
    // Passing false asks for the existing editor without making one, so a match shows that the
    // field uses the window's editor.
    EXPECT_EQ(FieldEditor::forWindow(*window_, false, field_.get()).get(), field_->currentEditor());
    type("Hi!");
    EXPECT_EQ(field_->stringValue(), "Hi!");
    EXPECT_EQ(delegate_.log, (std::vector<std::string>{"begin", "change:H", "change:Hi", "change:Hi!"}));
    bool notified = false;
    // Registered after the first typing, so the flag can only come from the question mark below.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        Control::kTextDidChangeNotification, field_.get(), nullptr,
        [&](const fnd::NotificationCenter::Notification&) { notified = true; });
    type("?");
    EXPECT_TRUE(notified);
}

TEST_F(TextFieldTest, SelectionDeletionAndArrowKeys) {
    field_->setStringValue("hello world");
    window_->makeFirstResponder(field_.get());
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{0, 11})); // focus selects everything
    // With a selection, the arrow collapses it to its start instead of moving one step back from
    // its end.
    headless().pressKey(KeyCodes::kLeftArrow);
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{0, 0}));
    headless().pressKey(KeyCodes::kEnd);
    headless().pressKey(KeyCodes::kDelete);
    EXPECT_EQ(field_->stringValue(), "hello worl");
    headless().pressKey(KeyCodes::kHome);
    headless().pressKey(KeyCodes::kRightArrow, {}, Event::kShiftFlag);
    headless().pressKey(KeyCodes::kRightArrow, {}, Event::kShiftFlag);
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{0, 2}));
    // Typing replaces the selected "he", which leaves the caret after the J. Forward delete then
    // takes the first "l" behind it, turning "Jllo worl" into "Jlo worl".
    type("J");
    EXPECT_EQ(field_->stringValue(), "Jllo worl");
    headless().pressKey(KeyCodes::kForwardDelete);
    EXPECT_EQ(field_->stringValue(), "Jlo worl");
    headless().pressKey(KeyCodes::kA, "a", Event::kCommandFlag); // select all
    headless().pressKey(KeyCodes::kDelete);
    EXPECT_EQ(field_->stringValue(), "");
}

// Digits only, and a refusal is heard: the field keeps what it had, caret included.
class DigitsFormatter : public Formatter {
public:
    bool isPartialStringValid(const std::string& partial) const override {
        // An empty string contains no offending character and passes, so the field can still be
        // cleared.
        bool digits = partial.find_first_not_of("0123456789") == std::string::npos;
        if (!digits) {
            // The beep lets the test count refusals, one for each rejected key.
            Application::shared().beep();
        }
        return digits;
    }
};

TEST_F(TextFieldTest, AFormatterRefusesAnEditAndTheOldTextStays) {
    field_->setFormatter(std::make_shared<DigitsFormatter>());
    field_->setStringValue("12");
    window_->makeFirstResponder(field_.get());
    // Focus selects everything, so without this key the first digit would replace "12" instead of
    // following it.
    headless().pressKey(KeyCodes::kEnd);
    delegate_.log.clear();
    // The 3 gives "123", the x is refused with one beep, and the 4 gives "1234" with the caret at
    // 4. The log was cleared after focusing and yet starts with "begin": that event comes with the
    // first edit, not with the focus.
    type("3x4");
    EXPECT_EQ(field_->stringValue(), "1234");
    EXPECT_EQ(editor().string(), "1234");
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{4, 0}));
    EXPECT_EQ(headless().beepCount(), 1);
    // The refused key changed nothing the delegate could see.
    EXPECT_EQ(delegate_.log, (std::vector<std::string>{"begin", "change:123", "change:1234"}));
    // Refuses an edit at the front as well, where the caret must return to 0 and not jump to the
    // end of the restored text.
    headless().pressKey(KeyCodes::kHome);
    type("-");
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{0, 0}));
    headless().pressKey(KeyCodes::kReturn);
    EXPECT_EQ(delegate_.log.back(), "action:1234");
    // One beep for the x and one for the minus sign; Return added none.
    EXPECT_EQ(headless().beepCount(), 2);
}

// Positions count UTF-16 units, while the value is UTF-8, so the expected numbers differ from byte
// offsets.
TEST_F(TextFieldTest, ComposedCharactersMoveAndDeleteAsOne) {
    window_->makeFirstResponder(field_.get());
    const std::string composed = "e\xCC\x81";                                  // e + combining acute
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA7"; // man, joiner, girl
    headless().pressKey(KeyCodes::kA, "a");
    headless().pressKey(KeyCodes::kA, composed);
    headless().pressKey(KeyCodes::kA, family);
    headless().pressKey(KeyCodes::kA, "\xC3\xBC"); // ü
    EXPECT_EQ(field_->stringValue(), "a" + composed + family + "\xC3\xBC");
    // The text is 9 units long: 1 for a, 2 for e with its accent, 5 for the joined pair (2 + 1 +
    // 2) and 1 for ü. The first press goes from 9 to 8, the second crosses the whole pair to 3.
    headless().pressKey(KeyCodes::kLeftArrow);
    headless().pressKey(KeyCodes::kLeftArrow);
    // Before the joined sequence: a (1 unit), e + accent (2 units).
    EXPECT_EQ(editor().selectedRange().location, 3u);
    // One press removes all five units; stopping inside the sequence would leave a stray joiner or
    // half a surrogate pair.
    headless().pressKey(KeyCodes::kForwardDelete);
    EXPECT_EQ(field_->stringValue(), "a" + composed + "\xC3\xBC");
    headless().pressKey(KeyCodes::kDelete);
    EXPECT_EQ(field_->stringValue(), "a\xC3\xBC");
    // Broken UTF-8 does not get in.
    headless().pressKey(KeyCodes::kA, "\xFF");
    EXPECT_TRUE(AttributedString::utf16Length(field_->stringValue()) >= 2);
    EXPECT_EQ(field_->stringValue().find('\xFF'), std::string::npos);
}

TEST_F(TextFieldTest, ReturnAndEscapeReachTheDelegateFirst) {
    field_->setStringValue("abc");
    window_->makeFirstResponder(field_.get());
    // Drops whatever focusing may have logged, so the comparisons below hold just the two keys.
    delegate_.log.clear();
    delegate_.handleCommands = true;
    headless().pressKey(KeyCodes::kReturn);
    headless().pressKey(KeyCodes::kEscape);
    // Handled by the delegate: editing goes on, no action.
    EXPECT_EQ(delegate_.log, (std::vector<std::string>{"insertNewline:", "cancelOperation:"}));
    EXPECT_NE(field_->currentEditor(), nullptr);

    delegate_.handleCommands = false;
    delegate_.log.clear();
    // The whole sequence comes from one key press. No "begin" follows the action although editing
    // has restarted, because nothing has been typed yet; the new selection of all three characters
    // shows the restart.
    headless().pressKey(KeyCodes::kReturn);
    // Not handled: editing ends with the Return movement, the action goes out, and editing starts again.
    EXPECT_EQ(delegate_.log, (std::vector<std::string>{"insertNewline:", "end:16", "action:abc"}));
    ASSERT_NE(field_->currentEditor(), nullptr);
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{0, 3}));
}

TEST_F(TextFieldTest, CopyCutAndPasteUseTheGeneralPasteboard) {
    field_->setStringValue("copy me");
    window_->makeFirstResponder(field_.get());
    headless().pressKey(KeyCodes::kC, "c", Event::kCommandFlag);
    EXPECT_EQ(Pasteboard::generalPasteboard()->stringForType(Pasteboard::kTypeString), "copy me");
    // Cut is sent with Control where copy used Command, so both modifiers are covered as
    // shortcuts.
    headless().pressKey(KeyCodes::kX, "x", Event::kControlFlag);
    EXPECT_EQ(field_->stringValue(), "");
    Pasteboard::generalPasteboard()->clearContents();
    Pasteboard::generalPasteboard()->setString("two\nlines", Pasteboard::kTypeString);
    headless().pressKey(KeyCodes::kV, "v", Event::kCommandFlag);
    EXPECT_EQ(field_->stringValue(), "two lines"); // one line in a field

    auto secure = std::make_shared<SecureTextField>(Rect(20, 60, 200, 24));
    window_->contentView()->addSubview(secure);
    secure->setStringValue("secret");
    window_->makeFirstResponder(secure.get());
    EXPECT_TRUE(secure->currentEditor()->displaysSecureText());
    headless().pressKey(KeyCodes::kC, "c", Event::kCommandFlag);
    // The pasteboard still holds the text put there earlier, so copying from the secure field
    // wrote nothing. The line break is also intact: pasting changed only the inserted text.
    EXPECT_EQ(Pasteboard::generalPasteboard()->stringForType(Pasteboard::kTypeString), "two\nlines");
}

TEST_F(TextFieldTest, FocusMovingAwayEndsEditingAndTheEditorMovesOn) {
    auto other = std::make_shared<TextField>(Rect(20, 60, 200, 24));
    window_->contentView()->addSubview(other);
    click(*field_, {10, 12});
    type("x");
    // Kept before the focus moves, because field_ no longer reports an editor afterwards and the
    // pointer is needed to recognise it in the other field.
    TextView* shared = field_->currentEditor();
    click(*other, {10, 12});
    EXPECT_EQ(field_->currentEditor(), nullptr);
    EXPECT_EQ(other->currentEditor(), shared);
    // No key ended the editing, so the movement is 0. The typed text stays the first field's value
    // although its editor has gone.
    EXPECT_EQ(delegate_.log.back(), "end:0");
    EXPECT_EQ(field_->stringValue(), "x");
    EXPECT_EQ(shared->superview(), other.get());
}

TEST_F(TextFieldTest, InputMethodTextComposesInPlaceAndCommitsOnce) {
    click(*field_, {10, 12});
    type("a");
    // Unfinished input already counts in the field's value; the marked range {1, 1} covers just
    // the composed character after the a.
    headless().composeText("n", 1);
    EXPECT_EQ(field_->stringValue(), "an");
    EXPECT_EQ(editor().markedRange(), (AttributedString::Range{1, 1}));
    headless().composeText("\u00f1", 2); // the composition changes in place
    EXPECT_EQ(field_->stringValue(), "a\u00f1");
    // Two units, a and ñ, put the caret at the end, although the value is three bytes long.
    EXPECT_EQ(editor().selectedRange(), (AttributedString::Range{2, 0}));
    // Were the committed text added instead of replacing the marked one, the value would hold ñ
    // twice.
    headless().typeText("\u00f1"); // committed text replaces the composition
    EXPECT_FALSE(editor().hasMarkedText());
    headless().typeText("\u20ac"); // and text with no key at all is typed too
    EXPECT_EQ(field_->stringValue(), "a\u00f1\u20ac");
    headless().composeText("x", 1);
    headless().composeText({}, 0); // a cancelled composition leaves nothing
    EXPECT_EQ(field_->stringValue(), "a\u00f1\u20ac");
    EXPECT_FALSE(editor().hasMarkedText());
}

// The states are "", "ab", "a" and "acd": each run of typing is one step and the deletion between
// them is another.
TEST_F(TextFieldTest, UndoAndRedoStepThroughEditsWithTypingAsOneStep) {
    click(*field_, {10, 12});
    auto undo = [&] { headless().pressKey(KeyCodes::kZ, "z", Event::kCommandFlag); };
    auto redo = [&] { headless().pressKey(KeyCodes::kZ, "z", Event::kCommandFlag | Event::kShiftFlag); };
    type("ab");
    headless().pressKey(KeyCodes::kDelete);
    type("cd");
    EXPECT_EQ(field_->stringValue(), "acd");
    // Undoing first removes "cd" as a whole, then brings back the deleted b, then removes "ab".
    const char* undone[] = {"a", "ab", ""};
    for (const char* expected : undone) {
        undo();
        EXPECT_EQ(field_->stringValue(), expected);
    }
    undo(); // nothing left: no change
    EXPECT_EQ(field_->stringValue(), "");
    // The first redo restores "ab" and the second repeats the deletion, which gives "a".
    redo();
    redo();
    EXPECT_EQ(field_->stringValue(), "a");
    type("x"); // a new edit drops what could be redone
    redo();
    EXPECT_EQ(field_->stringValue(), "ax");
    // Another field's text never comes back through this one's history.
    field_->setStringValue("fresh");
    window_->makeFirstResponder(field_.get());
    // Setting the value and focusing again leaves nothing to undo; otherwise a state such as "a"
    // could replace the new text.
    undo();
    EXPECT_EQ(field_->stringValue(), "fresh");
}

TEST_F(TextFieldTest, AWindowDelegateMaySupplyItsOwnFieldEditor) {
    // Has to be both things: the window takes it as its delegate, and the Supplier interface
    // provides the call that returns an editor.
    class Supplier : public WindowDelegate, public FieldEditor::Supplier {
    public:
        std::shared_ptr<TextView> windowWillReturnFieldEditor(Window&, ActionTarget*) override { return editor; }
        std::shared_ptr<TextView> editor = FieldEditor::make();
    } supplier;
    window_->setDelegate(&supplier);
    window_->makeFirstResponder(field_.get());
    EXPECT_EQ(field_->currentEditor(), supplier.editor.get());
    // The supplier is local to this test while the window belongs to the fixture, so editing ends
    // and the delegate is cleared before the supplier goes out of scope.
    window_->makeFirstResponder(nullptr);
    window_->setDelegate(nullptr);
}

TEST_F(TextFieldTest, AWindowMayAnswerForItsFieldsEditorBeforeItsDelegate) {
    class CaretBelow : public TextView {
    public:
        void drawInsertionPointInRect(const Rect& rect, Color color, bool turnedOn) override {
            // Records the rectangle it was given, then draws the caret 4 units away from it. An
            // entry therefore proves that drawing went through this override.
            carets.push_back(rect);
            TextView::drawInsertionPointInRect(rect.offsetBy(0, 4), color, turnedOn);
        }
        std::vector<Rect> carets;
    };
    class OwnEditorWindow : public Window {
    public:
        using Window::Window;
        std::shared_ptr<TextView> fieldEditor(bool create, ActionTarget* client) override {
            // Every request is noted before the choice is made, so the test can see which client
            // asked first.
            asked.push_back(client);
            // Only the special field gets the window's own editor; for other clients the base
            // class decides.
            return dynamic_cast<TextField*>(client) == special ? editor : Window::fieldEditor(create, client);
        }
        TextField* special = nullptr;
        std::shared_ptr<CaretBelow> editor = [] {
            auto e = std::make_shared<CaretBelow>();
            // Made directly rather than through FieldEditor::make(), so it has to be marked as a
            // field editor here.
            e->setFieldEditor(true);
            return e;
        }();
        std::vector<ActionTarget*> asked;
    };
    auto window = std::make_shared<OwnEditorWindow>(Rect(100, 100, 400, 200), Window::kTitled);
    window->makeKeyAndOrderFront();
    auto special = std::make_shared<TextField>(Rect(20, 20, 200, 24));
    auto plain = std::make_shared<TextField>(Rect(20, 60, 200, 24));
    window->contentView()->addSubview(special);
    window->contentView()->addSubview(plain);
    window->special = special.get();
    window->makeFirstResponder(special.get());
    EXPECT_EQ(special->currentEditor(), window->editor.get());
    ASSERT_FALSE(window->asked.empty());
    // The client handed to the window is the field itself, which is what lets the override tell
    // fields apart.
    EXPECT_EQ(window->asked.front(), special.get());
    // The caret is drawn through the editor's own hook.
    window->display();
    ASSERT_FALSE(window->editor->carets.empty());
    // Moving on to an ordinary field must bring a different editor, so the special one does not
    // stick to the window.
    window->makeFirstResponder(plain.get());
    EXPECT_NE(plain->currentEditor(), window->editor.get());
    EXPECT_NE(plain->currentEditor(), nullptr);
    window->makeFirstResponder(nullptr);
}

TEST_F(TextFieldTest, SearchFieldSendsAfterAPauseOrWhenCleared) {
    auto search = std::make_shared<SearchField>(Rect(20, 100, 200, 22));
    // Only the action is wired and no delegate is set, so each log entry below is a sent search.
    search->setTarget(&delegate_);
    search->setAction(Action("fieldAction:", &EditingDelegate::fieldAction));
    window_->contentView()->addSubview(search);
    window_->makeFirstResponder(search.get());
    type("ab");
    EXPECT_TRUE(delegate_.log.empty());
    // Moving the clock by exactly the delay is enough, and the two keys lead to one action with
    // the full text.
    clock_->advance(SearchField::kSearchDelay);
    EXPECT_EQ(delegate_.log, std::vector<std::string>{"action:ab"});
    Rect cancel = search->searchFieldCell()->cancelButtonRectForBounds(search->bounds());
    // Clearing sends at once: the clock is not moved again before the empty action is expected.
    click(*search, cancel.center());
    EXPECT_EQ(search->stringValue(), "");
    EXPECT_EQ(delegate_.log.back(), "action:");
}

TEST_F(TextFieldTest, LabelsAreNotEditableAndShowThePlaceholderWhenEmpty) {
    auto label = TextField::labelWithString("Name");
    EXPECT_FALSE(label->acceptsFirstResponder());
    EXPECT_EQ(label->stringValue(), "Name");
    field_->setPlaceholderString("Search");
    // A plain placeholder comes back as attributed text in the secondary label colour, without
    // anyone setting a colour.
    EXPECT_EQ(field_->placeholderAttributedString().string(), "Search");
    EXPECT_EQ(field_->placeholderAttributedString().attributesAtIndex(0).foregroundColor, Color::secondaryLabel());
}

TEST_F(TextFieldTest, RestatingTheTextColourLeavesTheFieldClean) {
    // The first call does count as a change: an unset colour differs from an explicit label
    // colour, even though both look the same. It is made and displayed first so that the second
    // call really repeats the stored value.
    field_->setTextColor(Color::labelColor());
    window_->displayIfNeeded();
    ASSERT_FALSE(field_->needsDisplay());

    field_->setTextColor(Color::labelColor());
    EXPECT_FALSE(field_->needsDisplay());
    // Guards the other direction, so that skipping equal colours does not also swallow a real
    // change.
    field_->setTextColor(Color::red());
    EXPECT_TRUE(field_->needsDisplay());
}

// A field's edge has to read on whatever window it sits in, the product's dark ones and light ones alike.
TEST_F(TextFieldTest, TheEdgeStandsOutFromDarkAndLightWindows) {
    // Black and white at the extremes make edgeColor take both of its branches.
    const Color backgrounds[] = {Color::windowBackground(), Color::black(),      Color::rgb(0.12, 0.13, 0.14),
                                 Color::white(0.93),        Color::whiteColor(), Color::gray()};
    // Bezel and border are drawn by separate branches of drawWithFrame, so exactly one is switched
    // on in each pass.
    for (bool bezeled : {true, false}) {
        for (const Color& background : backgrounds) {
            window_->setBackgroundColor(background);
            field_->setBezeled(bezeled);
            field_->setBordered(!bezeled);
            field_->setStringValue("name@example.org");
            for (const auto& finding : test::LayoutAudit::audit({window_.get()})) {
                // The audit may report other kinds of findings too; only those about the border
                // matter here.
                EXPECT_NE(finding.kind, "border") << test::LayoutAudit::describe(finding);
            }
        }
    }
}

} // namespace
} // namespace ui
