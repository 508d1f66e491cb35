/*
 * Checks, through the OrvoAudioFactory alias, that the end units come out with the expected unit
 * type and component description, and that the system unit is made anew for each call.
 */
#include "engine/chain/OrvoAudioFactory.h"

#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/units/LTAudioComponentDescription.h"

#include <gtest/gtest.h>

namespace {

TEST(OrvoAudioFactory, MakesNewEndUnitsOfTheirKinds) {
    auto first = OrvoAudioFactory::defaultSystemUnit();
    auto second = OrvoAudioFactory::defaultSystemUnit();
    // Compares the pointers, so a factory that handed out one shared instance would fail here.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->unitType(), 1);
    EXPECT_EQ(second->unitType(), 1);
    EXPECT_EQ(first->componentDescription(), LTAudioComponentDescription::getRemoteOutputDescription());
    EXPECT_EQ(first->maxChannelsSupported(), 6);
    EXPECT_EQ(first.use_count(), 1) << "nobody else holds it";

    auto source = OrvoAudioFactory::defaultSourceUnit();
    // Type 0 sets the source and the generic destination apart from the system unit's 1.
    EXPECT_EQ(source->unitType(), 0);
    EXPECT_EQ(source->componentDescription(), LTAudioComponentDescription::multiChannelMixerComponentDescription());

    auto generic = OrvoAudioFactory::genericOutput();
    EXPECT_EQ(generic->unitType(), 0);
    EXPECT_EQ(generic->componentDescription(), LTAudioComponentDescription::getGenericOutputDescription());
}

} // namespace
