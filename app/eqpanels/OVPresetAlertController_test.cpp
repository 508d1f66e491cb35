/*
 * Checks the notice from construction to dismissal against real window focus changes. One test
 * looks at the state straight after construction and at the notice made through the alert
 * catalogue. The other takes focus away twice, with and without a delegate, and expects a single
 * report and a hidden window.
 */
#include "app/eqpanels/OVPresetAlertController.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/OVColorPalette.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"

#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// Counts the reports, so a second one shows up as 2 instead of passing unnoticed.
class CountingDelegate : public OVPresetAlertControllerDelegate {
public:
    void willCloseWindow() override { ++closes; }
    int closes = 0;
};

class PresetAlertTest : public testing::Test {
protected:
    // Another of the program's windows takes key and main status, as a click on it would.
    void focusElsewhere() {
        // A new window replaces the previous one on each call, so the second loss of focus goes to
        // a fresh window.
        other = std::make_shared<ui::Window>(ui::Rect{0, 0, 200, 100}, ui::Window::kTitled);
        other->makeKeyAndOrderFront();
        other->makeMainWindow();
    }

    // Declared before `other`, so it is destroyed after that window.
    EqualizerPanelWorld world;
    std::shared_ptr<ui::Window> other;
};

TEST_F(PresetAlertTest, TheNoticeIsInFrontWhenMadeAndTheCatalogueMakesIt) {
    auto alert = std::make_shared<OVPresetAlertController>();
    const auto& window = alert->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(alert->descriptionField->stringValue(), "");
    alert->setAlertDescription("Imported.");
    EXPECT_EQ(alert->descriptionField->stringValue(), "Imported.");
    EXPECT_EQ(alert->descriptionField->textColor(), color7EAFFE());
    // None of the alert's buttons were set up.
    EXPECT_FALSE(alert->button1);
    window->orderOut();

    // The start-up call of the world installed the maker.
    const auto made = std::dynamic_pointer_cast<OVPresetAlertController>(OVAlerts::showPresetsImportedAlert());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->descriptionField->stringValue(), "Your Orvo 2 presets are\nsuccessfully imported.");
    made->window()->orderOut();
}

TEST_F(PresetAlertTest, TheFirstResignTellsTheDelegateOnceAndHides) {
    struct Case {
        const char* what;
        bool withDelegate;
    };
    // Without a delegate the count must stay 0, yet the window has to hide just the same.
    for (const Case& c : std::vector<Case>{{"with a delegate", true}, {"without one", false}}) {
        SCOPED_TRACE(c.what);
        auto delegate = std::make_shared<CountingDelegate>();
        auto alert = OVPresetAlertController::makeWithDescription("Imported.");
        if (c.withDelegate) {
            alert->setCustomDeleagte(delegate);
        }
        alert->showWindow(nullptr);
        // The notice holds both key and main status here, so losing focus can post two
        // notifications; the count of 1 shows that the second goes unheard.
        alert->window()->makeMainWindow();
        focusElsewhere();
        EXPECT_EQ(delegate->closes, c.withDelegate ? 1 : 0) << "losing key and main status tells once";
        EXPECT_FALSE(alert->window()->isVisible());
        EXPECT_DOUBLE_EQ(alert->window()->alphaValue(), 0);
        // Coming back and going again tells nobody: the notice is done.
        alert->window()->makeKeyAndOrderFront();
        focusElsewhere();
        EXPECT_EQ(delegate->closes, c.withDelegate ? 1 : 0);
        other->orderOut();
    }
}

} // namespace
