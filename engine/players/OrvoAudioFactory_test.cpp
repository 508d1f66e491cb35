/*
 * Checks that the factory makes units of the right class or type, and that repeated calls give
 * separate objects. The end units are told apart by their component descriptions, the units made
 * by type through casts, and the named effects through a table that runs the same checks on each
 * row. Use counts of 1 show that the factory keeps no reference of its own.
 */
#include "engine/players/OrvoAudioFactory.h"

#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoAppleUnit.h"
#include "engine/effects/OrvoBassBoostEffect.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoLimiterEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "engine/effects/OrvoReverbEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/effects/OrvoTranscendModeEffect.h"
#include "engine/players/LTPlayerUnit.h"
#include "engine/units/LTAudioComponentDescription.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(OrvoAudioFactory, MakesNewEndUnitsOfTheirKinds) {
    auto first = OrvoAudioFactory::defaultSystemUnit();
    auto second = OrvoAudioFactory::defaultSystemUnit();
    // Both pointers are still held here, so two different addresses really mean two objects; a
    // freed one could have had its address reused.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->unitType(), 1);
    // The system unit must sit on the remote output, not on the generic output that genericOutput
    // uses.
    EXPECT_EQ(first->componentDescription(), LTAudioComponentDescription::getRemoteOutputDescription());
    EXPECT_EQ(first.use_count(), 1) << "nobody else holds it";
    EXPECT_EQ(OrvoAudioFactory::defaultSourceUnit()->componentDescription(),
              LTAudioComponentDescription::multiChannelMixerComponentDescription());
    EXPECT_EQ(OrvoAudioFactory::genericOutput()->componentDescription(),
              LTAudioComponentDescription::getGenericOutputDescription());
}

// Four types only; types whose units exist (clarity 7, reverb 13) come from their named operations.
TEST(OrvoAudioFactory, MakesUnitsByTypeForFourTypesOnly) {
    // A dynamic cast yields null for a null pointer as well as for a wrong class, so each line
    // checks both that a unit was made and what it is.
    EXPECT_TRUE(std::dynamic_pointer_cast<LTOutputUnit>(OrvoAudioFactory::unitWithType(1)));
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvoGraphicEQEffect>(OrvoAudioFactory::unitWithType(3)));
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvoMac3DEffect>(OrvoAudioFactory::unitWithType(5)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BandAdjustmentFilter>(OrvoAudioFactory::unitWithType(12)));
    // The list mixes gaps between the handled types, such as 2 and 4, with values at and below
    // zero; each must give null.
    for (const int64_t type : {0, 2, 4, 7, 13, 17, -1}) {
        EXPECT_FALSE(OrvoAudioFactory::unitWithType(type)) << type;
    }
}

TEST(OrvoAudioFactory, MakesEachNamedUnitAfreshWithItsType) {
    const struct {
        const char* name;
        // Every lambda's result is converted to the base pointer, which lets one table hold makers
        // of different classes. The conversion moves the temporary, so it adds no owner and the
        // use count below stays 1.
        std::function<std::shared_ptr<OrvoEffect>()> make;
        int64_t type;
    } cases[] = {
        {"surround", [] { return OrvoAudioFactory::surroundUnit(); }, kUnitType3DSurround},
        {"equalizer", [] { return OrvoAudioFactory::equalizerUnit(); }, kUnitTypeGraphicEQ},
        {"band", [] { return OrvoAudioFactory::bandAdjustmentEffect(); }, kUnitTypeBandAdjustment},
        {"gainLift", [] { return OrvoAudioFactory::gainLift(); }, -1},
        {"drc", [] { return OrvoAudioFactory::drcUnit(); }, kUnitTypeNightMode},
        {"spatial", [] { return OrvoAudioFactory::spatialEffect(); }, kUnitTypeSpatial},
        {"pitch", [] { return OrvoAudioFactory::pitchEffect(); }, kUnitTypePitch},
        {"transcend", [] { return OrvoAudioFactory::transcendModeEffect(); }, kUnitTypeTranscendMode},
        {"bass", [] { return OrvoAudioFactory::bassBoostEffect(); }, kUnitTypeBassBoost},
        {"clarity", [] { return OrvoAudioFactory::clarityEffect(); }, kUnitTypeClarity},
        {"ambience", [] { return OrvoAudioFactory::ambienceEffect(); }, kUnitTypeAmbience},
        {"reverb", [] { return OrvoAudioFactory::reverbEffect(); }, kUnitTypeReverb},
        {"limiter", [] { return OrvoAudioFactory::limiterEffect(); }, kUnitTypeLimiter},
        {"platform", [] { return OrvoAudioFactory::appleUnitEffectWithId("delay"); }, kUnitTypeAppleUnit},
    };
    // The second unit is made while the first is alive, so the comparison cannot be misled by
    // reused memory. ASSERT_TRUE comes first because unitType() is called through the pointer
    // later.
    for (const auto& c : cases) {
        auto first = c.make();
        auto second = c.make();
        ASSERT_TRUE(first) << c.name;
        EXPECT_NE(first, second) << c.name;
        EXPECT_EQ(first.use_count(), 1) << c.name;
        // A negative type in the table means that the type is not checked; only the gain lift row
        // uses it, and its other checks still run.
        if (c.type >= 0) {
            EXPECT_EQ(first->unitType(), c.type) << c.name;
        }
    }
    // The player unit is tested outside the table because it needs a URL and is checked by that
    // URL instead of a type. The test creates no file at this path.
    auto player = OrvoAudioFactory::playerUnitWithURL(fnd::Url::fileURLWithPath("/tmp/a.wav"));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->fileURL(), fnd::Url::fileURLWithPath("/tmp/a.wav"));
}

} // namespace
