/*
 * Checks that builders registered by name are found and run, and that placeholders can be told
 * from real registrations. The first test goes from the class registry through a view controller
 * to its nib, then offers the same nib an owner of the wrong class. The second runs one sequence
 * of registrations against the class, nib and storyboard registries through a table of functions.
 */
#include "platform/ui/Nib.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testsupport/UiTest.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

class NibTest : public test::UiTest {};

TEST_F(NibTest, NibsAndTheClassRegistryBuildByName) {
    Nib::registerNib("TestStatusView", [](ActionTarget& owner) {
        // The builder must answer false, not crash, for an owner of another class; the Button
        // below takes this path.
        auto* controller = dynamic_cast<ViewController*>(&owner);
        if (!controller) {
            return false;
        }
        controller->setView(std::make_shared<View>(Rect(0, 0, 352, 300)));
        return true;
    });
    ClassRegistry::registerClass("TestStatusController",
                                 [] { return std::make_shared<ViewController>("TestStatusView"); });
    auto controller = ClassRegistry::make<ViewController>("TestStatusController");
    ASSERT_TRUE(controller);
    // A width of 352 can be traced to the builder's Rect(0, 0, 352, 300), so it shows that the
    // controller's view came from the nib.
    EXPECT_EQ(controller->view()->frame().width(), 352);
    EXPECT_FALSE(ClassRegistry::make("Unknown"));

    fnd::LogCapture log;
    Button notAController;
    EXPECT_FALSE(Nib::loadNibNamed("TestStatusView", notAController));
    EXPECT_TRUE(log.contains("could not be built"));
    // The registry outlives the test, so the name is taken out again.
    Nib::unregisterNib("TestStatusView");
}

// A placeholder answers a name until a real registration replaces it, whichever registry it is in; the name stays
// listed, so a check can ask each one that a placeholder ever took who answers it now.
TEST_F(NibTest, EachRegistryTellsAPlaceholderFromTheRealOne) {
    // Gives the three registries one shape, since their registration functions take different
    // builder types. Null builders do, as the test looks at the bookkeeping and runs no builder.
    struct Registry {
        const char* kind;
        std::function<void(const std::string&)> registerStandIn;
        std::function<void(const std::string&)> registerReal;
        std::function<bool(const std::string&)> isStandIn;
        std::function<std::vector<std::string>()> standInNames;
    };
    const std::vector<Registry> registries = {
        {"class", [](const std::string& name) { ClassRegistry::registerStandIn(name, nullptr); },
         [](const std::string& name) { ClassRegistry::registerClass(name, nullptr); },
         [](const std::string& name) { return ClassRegistry::isStandIn(name); }, &ClassRegistry::standInNames},
        {"nib", [](const std::string& name) { Nib::registerStandIn(name, nullptr); },
         [](const std::string& name) { Nib::registerNib(name, nullptr); },
         [](const std::string& name) { return Nib::isStandIn(name); }, &Nib::standInNames},
        {"storyboard", [](const std::string& name) { Storyboard::registerStandIn(name, nullptr); },
         [](const std::string& name) { Storyboard::registerStoryboard(name, nullptr); },
         [](const std::string& name) { return Storyboard::isStandIn(name); }, &Storyboard::standInNames},
    };
    for (const Registry& registry : registries) {
        SCOPED_TRACE(registry.kind);
        // The kind makes the name distinct, for example "TestPlace.nib", and SCOPED_TRACE puts the
        // kind into a failure's message.
        const std::string name = std::string("TestPlace.") + registry.kind;
        EXPECT_FALSE(registry.isStandIn(name));
        registry.registerStandIn(name);
        EXPECT_TRUE(registry.isStandIn(name));
        registry.registerReal(name);
        EXPECT_FALSE(registry.isStandIn(name));
        // A placeholder registered again after the real one takes the name back.
        registry.registerStandIn(name);
        EXPECT_TRUE(registry.isStandIn(name));
        registry.registerReal(name);
        // The real registration holds the name by now, yet the list must still have it.
        const std::vector<std::string> names = registry.standInNames();
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    }
    // Unregistering must drop the placeholder mark along with the builder.
    Nib::registerStandIn("TestPlace.gone", nullptr);
    Nib::unregisterNib("TestPlace.gone");
    EXPECT_FALSE(Nib::isStandIn("TestPlace.gone"));
}

} // namespace
} // namespace ui
