/*
 * Drives a tool tip through a tracking area in a window, with the mouse moved headlessly, and
 * compares what its delegate logged. One tip goes through three stages in turn: no identifier, an
 * identifier, and a delegate that has been destroyed.
 */
#include "app/controls/OVToolTip.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Service : OVToolTipDelegate {
    void didMouseEnterWithIdentifier(const std::string& identifier) override { log.push_back("enter " + identifier); }
    void didMouseExitWithIdentifier(const std::string& identifier) override { log.push_back("exit " + identifier); }
    std::vector<std::string> log;
};

class OVToolTipTest : public ui::test::UiTest {};

TEST_F(OVToolTipTest, ForwardsThePointerByIdentifierAndNothingWithoutOneOrWithoutADelegate) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    auto control = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 40));
    window->contentView()->addSubview(control);
    window->makeKeyAndOrderFront();
    OVToolTip tip;
    tip.viewElement = control;
    auto service = std::make_shared<Service>();
    tip.delegate = service;
    // The tip, not the control, is named as the area's owner, so the events go to it.
    auto area = std::make_shared<ui::TrackingArea>(
        control->bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, &tip);
    control->addTrackingArea(area);

    // The control spans 0 to 100 by 0 to 40, so (50, 20) is inside it and (250, 150) outside: one
    // enter, then one exit.
    headless().moveMouse(*window, {50, 20});
    headless().moveMouse(*window, {250, 150});
    EXPECT_TRUE(service->log.empty()) << "no identifier: nothing to report";

    tip.identifier = "equalizer.reset";
    headless().moveMouse(*window, {50, 20});
    headless().moveMouse(*window, {250, 150});
    EXPECT_EQ(service->log, (std::vector<std::string>{"enter equalizer.reset", "exit equalizer.reset"}));

    // This was the only owning pointer, so the delegate dies here and the next enter finds nothing
    // to lock.
    service.reset();
    headless().moveMouse(*window, {50, 20});
    EXPECT_TRUE(tip.delegate.expired()) << "the tip never kept its delegate alive";
    control->removeTrackingArea(area);
}

} // namespace
