/*
 * Tests the volume boost with its plug-in library: registration from the built-in folder, the
 * parameters as the unit receives them, the resulting level and the stream formats. The plug-ins
 * are registered once for the suite, before any rig is built around them. Each test that needs a
 * rig builds a new one, so no parameter or format carries over from one test to the next.
 */
#include "engine/effects/OrvoGainLift.h"

#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

using effectstest::EffectRig;

// The plug-ins come from lib/orvo3d/ of the build tree, as the program takes them from its install tree.
class GainLiftTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(OrvoAudioPlugIns::registerBuiltInUnits(), au::kNoErr); }
};

TEST_F(GainLiftTest, BothPlugInsAreRegisteredOnceFromTheBuiltInFolder) {
    EXPECT_EQ(OrvoAudioPlugIns::registerBuiltInUnits(), au::kNoErr) << "a second call answers the first result";
    for (const auto& [description, name] :
         {std::pair{LTAudioComponentDescription::getGainLiftComponentDescription(), "ltov: GainLift"},
          std::pair{LTAudioComponentDescription::getPolarityFlipComponentDescription(), "ltov: PolarityFlip"}}) {
        // Registration has been called twice by now, so a count of 1 shows that the second call
        // added nothing.
        EXPECT_EQ(au::Component::count(description), 1u) << name;
        const au::Component* component = au::Component::findNext(nullptr, description);
        ASSERT_NE(component, nullptr) << name;
        EXPECT_EQ(component->name(), name);
        EXPECT_EQ(component->version(), 0x10000u);
    }
    // Only plain names inside the folder; a missing library is refused.
    const std::string folder = fnd::Bundle::main()->builtInPlugInsPath();
    // A description that no built-in unit uses, so the count at the end covers the refused
    // registrations alone.
    const au::ComponentDescription spare{au::kTypeEffect, 0x74657374 /* 'test' */, 0x6c746f76, 0, 0};
    // The path leads back into the same folder, so it is the form of the name that gets refused,
    // not a missing library.
    EXPECT_EQ(OrvoAudioPlugIns::registerUnit(folder, "../orvo3d/GainLift.so", "GainLiftFactory", spare, "x"),
              au::kErrComponentNotPermitted);
    EXPECT_EQ(OrvoAudioPlugIns::registerUnit(folder, "Missing.so", "GainLiftFactory", spare, "x"),
              au::kErrComponentNotPermitted);
    EXPECT_EQ(au::Component::count(spare), 0u);
}

TEST_F(GainLiftTest, PassesItsThreeParametersTheSwitchAsAWholeNumber) {
    EffectRig<OrvoGainLift> rig;
    rig.load();
    EXPECT_EQ(rig.effect->unitType(), 0);
    // The rows for id 2 tell truncation from rounding: rounding would turn 0.7 into 1 and 1.9 into
    // 2.
    const struct {
        uint32_t id;
        float value, expected;
    } table[] = {{0, 4.0f, 4.0f}, {1, 0.3f, 0.3f}, {2, 0.7f, 0.0f}, {2, 1.0f, 1.0f}, {2, 1.9f, 1.0f}};
    for (const auto& row : table) {
        rig.effect->setValueForParameter(row.value, row.id);
        EXPECT_FLOAT_EQ(rig.unitParameter(row.id), row.expected) << row.id << " " << row.value;
    }
    // An id above the switch must not reach the unit; parameter 0 still holds the 4 from the
    // table's first row.
    rig.effect->setValueForParameter(9.0f, 3);
    EXPECT_FLOAT_EQ(rig.unitParameter(0), 4.0f);
    // The boost sounds: 4 × a quiet level, the limiter switched on but only after its first block.
    rig.effect->setValueForParameter(0.0f, 2);
    const auto out = rig.harness.run(std::vector<float>(64, 0.01f), 64);
    // The last sample of the block is compared: 4 × 0.01 = 0.04.
    EXPECT_FLOAT_EQ(out[0].back(), 0.04f);
}

TEST_F(GainLiftTest, SetsTheFormatsAsGivenInTheirOwnScopes) {
    EffectRig<OrvoGainLift> rig;
    const au::StreamDescription six = au::StreamDescription::float32(48000, 6);
    // Formats go directly to the unit, so this test does without the load() that the parameter
    // test makes.
    ASSERT_EQ(rig.effect->applyInputFormat(six), au::kNoErr);
    ASSERT_EQ(rig.effect->applyOutputFormat(six), au::kNoErr);
    EXPECT_EQ(rig.harness.unit().streamFormat(au::kScopeInput, 0).channelsPerFrame, 6u);
    EXPECT_EQ(rig.harness.unit().streamFormat(au::kScopeOutput, 0).channelsPerFrame, 6u);
}

} // namespace
