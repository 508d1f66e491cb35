/*
 * Puts a hotkey field into the main window on the headless window server, clicks it and checks the
 * class and look of the editor that opens, after checking the text given to assistive tools while
 * nothing is being edited.
 */
#include "app/remote/OVHotKeyEditTextField.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A hotkey field in the main window edits with the recording editor, styled for the dark page, and tells assistive
// tools how to change it.
TEST(OVHotKeyEditTextField, EditsWithTheRecorderStyledForThePage) {
    core::test::CoreTestHome home;
    auto controller = std::make_shared<OVMainWindowController>();
    const std::shared_ptr<ui::Window>& window = controller->window();
    auto field = std::make_shared<OVHotKeyEditTextField>(ui::Rect{20, 20, 160, 24});
    // The tag has to lie in 1000–1007 for the window to hand out the recording editor, which the
    // dynamic_cast below expects.
    field->setTag(1002);
    field->setEditable(true);
    field->setSelectable(true);
    field->setStringValue("⌃⌥E");
    field->setHotKeyString("⌃⌥E");
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();

    EXPECT_EQ(field->hotKeyString(), "⌃⌥E");
    EXPECT_EQ(field->accessibilityValue().stringValue(), "⌃⌥E, Type new shortcut to change existing");

    auto& server = dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    // The field spans 20 to 180 across and 20 to 44 in height, so this point is its centre.
    server.click(*window, {100, 32});
    ui::TextView* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<OVShortCutKeyFieldEditor*>(editor), nullptr);
    EXPECT_EQ(editor->focusRingType(), ui::FocusRingType::None);
    EXPECT_FALSE(editor->drawsBackground());
    EXPECT_EQ(editor->insertionPointColor(), ui::Color::white(1.0, 0.8));
}

} // namespace
