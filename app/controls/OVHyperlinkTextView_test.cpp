/*
 * Drives a real window with simulated mouse events to check the cursor, press and release over a
 * link. The fixture shows one sentence with a single linked word, and three recorders tell the
 * outcomes apart: links reported to the delegate, links followed by the text view's own handling,
 * and URLs opened by the application.
 */
#include "app/controls/OVHyperlinkTextView.h"

#include "app/controls/OVHyperlinkTextViewDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct LinkListener : ui::TextViewDelegate, OVHyperlinkTextViewDelegate {
    void willOpenLink(const std::string& link) override { links.push_back(link); }
    // Returns true to claim the click as handled, and records it so a test can show that this
    // route was not taken.
    bool textViewClickedOnLink(ui::TextView&, const std::string& link, size_t) override {
        followed.push_back(link);
        return true;
    }
    std::vector<std::string> links;
    std::vector<std::string> followed;
};

class OVHyperlinkTextViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
        text_ = std::make_shared<OVHyperlinkTextView>(ui::Rect(10, 10, 360, 100));
        ui::TextAttributes plain;
        plain.font = ui::Font::systemFont(13);
        ui::AttributedString terms("Read our terms before you start.", plain);
        ui::TextAttributes link = plain;
        link.link = "https://example.org/terms";
        // Characters 9 to 13 are the link, so the tests use 10 and 11 as link positions, and 2 and
        // 20 as plain ones.
        terms.setAttributes(link, {9, 5}); // "terms"
        text_->setAttributedString(terms);
        window_->contentView()->addSubview(text_);
        // Called directly so the tracking area exists before the first simulated move.
        text_->updateTrackingAreas();
        text_->setDelegate(&listener_);
        app().setURLOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // `listener_` is declared after `text_` and so destroyed before it; the view must not be
        // left with a pointer to it.
        text_->setDelegate(nullptr);
        UiTest::TearDown();
    }
    // The middle of a character in window coordinates: halfway between the carets before and after
    // it, which keeps the point clear of the boundary with a neighbour.
    ui::Point at(size_t index) const {
        ui::Rect before = text_->caretRectForIndex(index);
        ui::Rect after = text_->caretRectForIndex(index + 1);
        return text_->convertPointToView({(before.minX() + after.minX()) / 2, before.midY()}, nullptr);
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVHyperlinkTextView> text_;
    LinkListener listener_;
    std::vector<std::string> opened_;
};

TEST_F(OVHyperlinkTextViewTest, TheCursorIsAHandOnlyOverALink) {
    headless().moveMouse(*window_, at(11));
    EXPECT_EQ(ui::Cursor::currentCursor(), ui::Cursor::pointingHandCursor());
    headless().moveMouse(*window_, at(2));
    EXPECT_EQ(ui::Cursor::currentCursor(), ui::Cursor::arrowCursor());
    // Back to the hand first, so the arrow expected below has to come from the last move.
    headless().moveMouse(*window_, at(11));
    // Inside the view but below the text: no character under the pointer.
    headless().moveMouse(*window_, text_->convertPointToView({350, 90}, nullptr));
    EXPECT_EQ(ui::Cursor::currentCursor(), ui::Cursor::arrowCursor());
}

TEST_F(OVHyperlinkTextViewTest, APressOnALinkIsSwallowedAndItsReleaseReportsTheLinkWithoutOpeningIt) {
    // A known start at 0, so a caret placed by a press further along would show.
    text_->setSelectedRange({0, 0});
    headless().pressMouse(*window_, at(10));
    EXPECT_EQ(text_->selectedRange().location, 0u) << "no selection starts on a link";
    headless().releaseMouse(*window_, at(10));
    EXPECT_EQ(listener_.links, std::vector<std::string>{"https://example.org/terms"});
    EXPECT_TRUE(listener_.followed.empty()) << "the text view's own link handling never runs";
    EXPECT_TRUE(opened_.empty());

    // Pressed on the link, released on plain text: nothing to report.
    headless().pressMouse(*window_, at(10));
    headless().releaseMouse(*window_, at(20));
    EXPECT_EQ(listener_.links.size(), 1u);
    // Plain text gets the text view's handling.
    headless().click(*window_, at(20));
    EXPECT_EQ(listener_.links.size(), 1u);
    // The click on character 20 moved the caret, which shows the press reached the base class.
    EXPECT_NE(text_->selectedRange().location, 0u);
}

} // namespace
