/*
 * Exercises the component catalogue: the units present from the start, the matching rules, classes
 * registered in process and one loaded from a plug-in library. The catalogue is shared by all
 * tests in the process, so the tests that register classes use descriptions of their own and
 * unregister them before finishing.
 */
#include "platform/audio/units/Component.h"

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace au {
namespace {

// Builds a query for a type and subtype. With flags 0 and the default mask 2, a component whose
// flag bit 0x2 is set does not match; mask 0 ignores flags. The char[5] references take four
// characters plus the terminator.
ComponentDescription apple(const char (&type)[5], const char (&subtype)[5], uint32_t mask = 2) {
    return {fourcc(type), fourcc(subtype), kManufacturerApple, 0, mask};
}

TEST(Component, TheCatalogueHoldsThePlainUnits) {
    const std::vector<std::pair<ComponentDescription, std::string>> cases = {
        {apple("aufc", "splt"), "Splitter"},
        {apple("aufc", "merg"), "Merger"},
        {apple("aumx", "mcmx", 0), "MultiChannelMixer"},
        {apple("aumx", "smxr", 0), "StereoMixer"},
        {apple("aufc", "conv"), "Converter"},
        {apple("aufc", "vari"), "Varispeed"},
        {apple("auou", "genr"), "GenericOutput"},
        {apple("aufx", "dely"), "Delay"},
    };
    for (const auto& [description, name] : cases) {
        const Component* component = Component::findNext(nullptr, description);
        ASSERT_NE(component, nullptr) << name;
        EXPECT_EQ(component->name(), name);
        std::unique_ptr<AudioUnit> unit;
        ASSERT_EQ(component->instantiate(unit), kNoErr) << name;
        EXPECT_EQ(unit->componentDescription().componentSubType, description.componentSubType);
    }
    // Only the type is set, so both mixers match whatever their subtype.
    EXPECT_EQ(Component::count({kTypeMixer, 0, 0, 0, 0}), 2u);
    EXPECT_EQ(Component::findNext(nullptr, apple("aufx", "greq")), nullptr);
    std::unique_ptr<AudioUnit> unit;
    EXPECT_EQ(Component::instantiate(apple("aufx", "greq"), unit), kErrBadComponentType);
}

TEST(ComponentDescription, MatchesWithWildcardsAndFlagMasks) {
    // Flag 0x4 is set so that the last three cases test the mask: asking for 0x4 set matches,
    // asking for it clear fails, and asking about 0x2 alone ignores it.
    const ComponentDescription unit{fourcc("aufx"), fourcc("lto1"), fourcc("ltov"), 0x4, 0};
    struct Case {
        ComponentDescription query;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{fourcc("aufx"), fourcc("lto1"), fourcc("ltov"), 0, 0}, true},
        {{fourcc("aufx"), 0, 0, 0, 0}, true},
        {{0, 0, fourcc("ltov"), 0, 0}, true},
        {{fourcc("aufx"), fourcc("lto2"), 0, 0, 0}, false},
        {{fourcc("aufx"), 0, 0, 0x4, 0x4}, true},
        {{fourcc("aufx"), 0, 0, 0x0, 0x4}, false},
        {{fourcc("aufx"), 0, 0, 0x0, 0x2}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.matches(c.query), c.matches) << c.query.toString() << " mask " << c.query.componentFlagsMask;
    }
    EXPECT_EQ(unit.toString(), "'aufx'/'lto1'/'ltov'");
    EXPECT_EQ(fourccToString(fourcc("def ")), "'def '");
    // Bytes 1 to 4 are not printable characters, so the code comes out as a decimal number.
    EXPECT_EQ(fourccToString(0x01020304), "16909060");
    EXPECT_EQ(fourcc(std::string_view("aufx")), 0x61756678u);
    // Three characters do not make a code; the result is 0, which a query would treat as a
    // wildcard.
    EXPECT_EQ(fourcc(std::string_view("auf")), 0u);
}

TEST(Component, RegistersUnitClassesInProcess) {
    const ComponentDescription gainLift{fourcc("aufx"), fourcc("lto1"), fourcc("ltov"), 0, 0};
    int made = 0;
    // The factory captures a local by reference and the component outlives this test, so it has to
    // be unregistered below before `made` goes out of scope.
    const Component* first = Component::registerClass(gainLift, "ltov: GainLift", 0x10000, [&](const auto&) {
        ++made;
        return std::make_unique<GenericOutput>();
    });
    const Component* second =
        Component::registerClass(gainLift, "ltov: GainLift 2", 0x20000, [](const auto&) { return nullptr; });
    EXPECT_EQ(Component::findNext(nullptr, gainLift), first);
    EXPECT_EQ(Component::findNext(first, gainLift), second);
    EXPECT_EQ(first->version(), 0x10000u);

    std::unique_ptr<AudioUnit> unit;
    EXPECT_EQ(Component::instantiate(gainLift, unit), kNoErr);
    EXPECT_EQ(made, 1);
    // The null from the second factory also replaces the unit made above, which is destroyed here.
    EXPECT_EQ(second->instantiate(unit), kErrFailedInitialization);

    Component::unregisterClass(first);
    Component::unregisterClass(second);
    EXPECT_EQ(Component::findNext(nullptr, gainLift), nullptr);
    EXPECT_EQ(first->name(), "ltov: GainLift"); // still valid for whoever holds it
}

TEST(Component, RegistersAUnitFromAPluginLibrary) {
    const ComponentDescription polarityFlip{fourcc("aufx"), fourcc("lto2"), fourcc("ltov"), 0, 0};
    const Component* component = nullptr;
    ASSERT_EQ(Component::registerFromLibrary(ORVO_TEST_UNIT_PLUGIN, "OrvoTestUnitFactory", polarityFlip,
                                             "ltov: PolarityFlip", 0x10000, &component),
              kNoErr);
    std::unique_ptr<AudioUnit> unit;
    ASSERT_EQ(Component::instantiate(polarityFlip, unit), kNoErr);
    EXPECT_EQ(unit->componentDescription(), polarityFlip);
    ASSERT_EQ(unit->initialize(), kNoErr);
    EXPECT_EQ(test::renderBus(*unit, 0, 2)[1], (std::vector<float>{0.25f, 0.25f}));
    unit.reset();
    Component::unregisterClass(component);

    // Both failures return before registerClass is reached, so the last lookup finds nothing once
    // the good component is unregistered.
    EXPECT_EQ(Component::registerFromLibrary("/nonexistent/unit.so", "OrvoTestUnitFactory", polarityFlip, "x", 1),
              kErrComponentNotPermitted);
    EXPECT_EQ(Component::registerFromLibrary(ORVO_TEST_UNIT_PLUGIN, "NoSuchFactory", polarityFlip, "x", 1),
              kErrComponentNotPermitted);
    EXPECT_EQ(Component::findNext(nullptr, polarityFlip), nullptr);
}

} // namespace
} // namespace au
