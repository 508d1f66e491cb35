/*
 * Types into a search field in a key window and checks who hears of it. The custom delegate must
 * get the whole text after each change, while the ordinary delegate and the notification observer
 * must hear nothing. The field has to be editable, in the window and first responder before any
 * key is sent.
 */
#include "app/controls/OVSearchTextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TextListener : public OVSearchFieldDelegate {
public:
    void searchTextChangedWithString(const std::string& text) override { seen.push_back(text); }
    std::vector<std::string> seen;
};

class OrdinaryDelegate : public ui::TextFieldDelegate {
public:
    void controlTextDidChange(const Notification&) override { ++changes; }
    int changes = 0;
};

class OVSearchTextFieldTest : public ui::test::UiTest {};

TEST_F(OVSearchTextFieldTest, EveryChangeGoesWithTheWholeTextToTheCustomDelegateAlone) {
    auto window = std::make_shared<ui::Window>(ui::Rect(100, 100, 300, 100), ui::Window::kTitled);
    window->makeKeyAndOrderFront();
    auto field = std::make_shared<OVSearchTextField>(ui::Rect(20, 20, 200, 24));
    field->setEditable(true);
    OrdinaryDelegate ordinary;
    field->setDelegate(&ordinary);
    int notes = 0;
    // Watches this field's change notification, a second route by which an edit could leak out.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::TextField::kTextDidChangeNotification, field.get(), nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++notes; });
    window->contentView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));

    headless().typeText("s"); // nobody listens yet
    auto listener = std::make_shared<TextListener>();
    field->setCustomDelegate(listener);
    headless().typeText("o");
    headless().typeText("N");
    headless().pressKey(ui::KeyCodes::kDelete);
    headless().pressKey(ui::KeyCodes::kDelete);
    headless().pressKey(ui::KeyCodes::kDelete);
    // The first "s" went unreported but is part of the text, so "o" gives "so"; the three deletes
    // then step back to the empty string, which is reported as well.
    EXPECT_EQ(listener->seen, (std::vector<std::string>{"so", "soN", "so", "s", ""}));
    EXPECT_EQ(ordinary.changes, 0);
    EXPECT_EQ(notes, 0);
    // The observer captures a local counter by reference, so it is removed from the shared centre
    // before that counter goes away.
    fnd::NotificationCenter::defaultCenter().remove(observation);

    // Held weakly: a listener that went away is simply not told.
    std::weak_ptr<TextListener> weak = listener;
    // Drops the one strong reference the test holds; expiry then proves the field keeps none.
    listener.reset();
    EXPECT_TRUE(weak.expired());
    headless().typeText("x");
    EXPECT_EQ(field->stringValue(), "x");
}

} // namespace
