/*
 * Checks lookup, overwriting and the capacity limit of the slot table.
 */
#include "engine/units/ParameterSlots.h"

#include <gtest/gtest.h>

namespace {

TEST(ParameterSlots, KeepsOneSlotPerIdUntilFull) {
    ParameterSlots slots;
    float value = 0;
    EXPECT_FALSE(slots.read(7, value));
    EXPECT_TRUE(slots.publish(7, 0.5f));
    EXPECT_TRUE(slots.publish(7, 0.25f));
    ASSERT_TRUE(slots.read(7, value));
    EXPECT_EQ(value, 0.25f);
    // Id 7 already holds one of the 64 slots, so these 63 ids, 100 to 162, fill the rest.
    for (uint32_t id = 100; id < 100 + ParameterSlots::kCapacity - 1; ++id) {
        EXPECT_TRUE(slots.publish(id, float(id)));
    }
    EXPECT_FALSE(slots.publish(9999, 1.0f));
    EXPECT_TRUE(slots.publish(7, 1.0f)) << "an id with a slot keeps it";
}

} // namespace
