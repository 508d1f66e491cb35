/*
 * Checks the panel's actions by calling them directly and reading a string stream passed in place
 * of standard output. One test walks a table of member pointers and expected names; the other
 * fires the volume-state action twice and looks at the director's observer count and handler. The
 * director is shared by the whole process, so the fixture resets it after each test.
 */
#include "app/effectsui/TestViewController.h"

#include "app/director/OrvoDirector.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Action = void (TestViewController::*)(ui::ActionTarget*);

struct Case {
    Action action;
    const char* line;
};

// The loop below covers just what is listed here, so a new action needs its own row. The names are
// spelled out so that a changed string in the controller fails the comparison.
const std::vector<Case> kCases = {
    {&TestViewController::orvoVolumeStateChange, "orvoVolumeStateChange"},
    {&TestViewController::controlledBoost, "controlledBoost"},
    {&TestViewController::volumeChanged, "volumeChanged"},
    {&TestViewController::surrounding3DStateChange, "surrounding3DStateChange"},
    {&TestViewController::leftFrontStateChange, "leftFrontStateChange"},
    {&TestViewController::rightFrontStateChange, "rightFrontStateChange"},
    {&TestViewController::leftBackStateChange, "leftBackStateChange"},
    {&TestViewController::rightBackStateChange, "rightBackStateChange"},
    {&TestViewController::equalizerStateChange, "equalizerStateChange"},
    {&TestViewController::addPreset, "addPreset"},
    {&TestViewController::deletePreset, "deletePreset"},
    {&TestViewController::modifyPreset, "modifyPreset"},
    {&TestViewController::effectsStateChange, "effectsStateChange"},
    {&TestViewController::ambienceStateChange, "ambienceStateChange"},
    {&TestViewController::fidelityStateChange, "fidelityStateChange"},
    {&TestViewController::spatialStateChange, "spatialStateChange"},
    {&TestViewController::nightModeStateChanges, "nightModeStateChanges"},
    {&TestViewController::pitchStateChanges, "pitchStateChanges"},
};

class TestViewControllerTest : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so the director is reset while the
    // world still exists.
    void TearDown() override { OrvoDirector::director().reset(); }

    effectsuitest::EffectsPanelWorld world;
};

// Each action writes exactly its own name and a line feed, whatever sent it.
TEST_F(TestViewControllerTest, EachActionWritesItsOwnNameOnALineWhateverTheSender) {
    std::ostringstream out;
    TestViewController panel({}, out);
    auto button = std::make_shared<ui::Button>();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // Both entries are cast to the same pointer type because the braced list must deduce a
        // single element type.
        for (ui::ActionTarget* sender :
             {static_cast<ui::ActionTarget*>(nullptr), static_cast<ui::ActionTarget*>(button.get())}) {
            // Emptied before each call; otherwise the button's turn would read the name twice,
            // once from the null sender.
            out.str({});
            (panel.*c.action)(sender);
            EXPECT_EQ(out.str(), std::string(c.line) + "\n");
        }
    }
}

TEST_F(TestViewControllerTest, TheVolumeStateActionHasTheDirectorFollowTheDeviceRemovalOnce) {
    std::ostringstream out;
    TestViewController panel({}, out);
    OrvoDirector& director = OrvoDirector::director();
    // Starting from zero shows that the one observer counted later comes from this panel's two
    // calls.
    ASSERT_EQ(director.observerCount(OrvoDirector::kOrvoDeviceUninstalledNotification), 0u);
    panel.orvoVolumeStateChange(nullptr);
    const auto handler = director.hdphTypeHandler();
    EXPECT_TRUE(handler);
    panel.orvoVolumeStateChange(nullptr);
    EXPECT_EQ(director.observerCount(OrvoDirector::kOrvoDeviceUninstalledNotification), 1u);
    // An unchanged handler shows that the second call kept the first registration's handler and
    // did not make another.
    EXPECT_EQ(director.hdphTypeHandler(), handler);
    EXPECT_EQ(out.str(), "orvoVolumeStateChange\norvoVolumeStateChange\n");
}

} // namespace
