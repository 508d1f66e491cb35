#include "app/mainwindow/OVOnScreenTutorialController.h"

#include "platform/ui/Control.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(OVOnScreenTutorialControllerTest, TheUnavailableTipStaysUntilTheTutorialsAreDismissed) {
    OVOnScreenTutorialController tutor;
    auto view = std::make_shared<ui::View>();
    auto anchor = std::make_shared<ui::Control>();
    EXPECT_FALSE(tutor.shownUnavailableReason());

    tutor.showSystemWideUnavailableTip(*view, *anchor, 1);
    tutor.showSystemWideUnavailableTip(*view, *anchor, 2);
    EXPECT_EQ(tutor.shownUnavailableReason(), 2) << "the latest reason is the one up";

    tutor.dismissTutorials();
    EXPECT_FALSE(tutor.shownUnavailableReason());
    tutor.dismissTutorials();
    EXPECT_FALSE(tutor.shownUnavailableReason());
}

} // namespace
