/*
 * Checks through the device layer that the one control object behaves as four: each id must answer
 * with its own class, scope, element and value property, and a set on one must leave the others
 * alone. Listeners are made before the sets they are to hear.
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

using LTAudioControlTest = DriverTest;

TEST_F(LTAudioControlTest, EachControlAnswersByItsId) {
    struct ControlCase {
        ObjectID local;
        uint32_t baseClass;
        uint32_t controlClass;
        uint32_t scope;
        uint32_t element;
        PropertySelector value;
    };
    // The ids are the driver's own numbers. The two mutes differ from each other only in scope,
    // the two volumes only in element.
    const ControlCase cases[] = {
        {5, fourcc("togl"), fourcc("mute"), fourcc("inpt"), 0, kAudioBooleanControlPropertyValue},
        {7, fourcc("levl"), fourcc("vlme"), fourcc("outp"), 1, kAudioLevelControlPropertyScalarValue},
        {8, fourcc("levl"), fourcc("vlme"), fourcc("outp"), 2, kAudioLevelControlPropertyScalarValue},
        {9, fourcc("togl"), fourcc("mute"), fourcc("outp"), 0, kAudioBooleanControlPropertyValue},
    };
    for (const auto& c : cases) {
        // Names the control in a failure, since all four run through the same checks.
        SCOPED_TRACE(c.local);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioObjectPropertyBaseClass), c.baseClass);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioObjectPropertyClass), c.controlClass);
        EXPECT_EQ(get<ObjectID>(c.local, kAudioObjectPropertyOwner), device());
        EXPECT_EQ(get<uint32_t>(c.local, kAudioControlPropertyScope), c.scope);
        EXPECT_EQ(get<uint32_t>(c.local, kAudioControlPropertyElement), c.element);
        EXPECT_TRUE(system().hasProperty(id(c.local), {c.value}));
        // The value property of the other kind must be absent, or a program could take a mute for
        // a volume.
        const PropertySelector other = c.value == kAudioBooleanControlPropertyValue
                                           ? kAudioLevelControlPropertyScalarValue
                                           : kAudioBooleanControlPropertyValue;
        EXPECT_FALSE(system().hasProperty(id(c.local), {other}));
    }
    // Defaults before any set: full volume, not muted.
    EXPECT_EQ(get<float>(7, kAudioLevelControlPropertyScalarValue), 1.0f);
    EXPECT_EQ(get<uint32_t>(9, kAudioBooleanControlPropertyValue), 0u);
}

TEST_F(LTAudioControlTest, SetsStoreTheirValueAndReportIt) {
    ListenerRecorder left(id(7), {kAudioLevelControlPropertyScalarValue});
    ListenerRecorder mute(id(5), {kAudioBooleanControlPropertyValue});
    ASSERT_EQ(system().setProperty(id(7), {kAudioLevelControlPropertyScalarValue}, 0.25f), 0);
    EXPECT_EQ(get<float>(7, kAudioLevelControlPropertyScalarValue), 0.25f);
    // The device's own property shows the same scalars: left as just set, right still at its
    // default.
    EXPECT_EQ(own(fourcc("svls")), (fnd::Value(fnd::Array{0.25f, 1.0f})));
    ASSERT_TRUE(left.waitFor(kAudioLevelControlPropertyScalarValue));
    // The report carries output scope and element 1, not the global main address.
    EXPECT_EQ(left.addresses().front(), (PropertyAddress{kAudioLevelControlPropertyScalarValue, fourcc("outp"), 1}));

    // Any non-zero number mutes, and reads back as 1.
    ASSERT_EQ(system().setProperty(id(5), {kAudioBooleanControlPropertyValue}, uint32_t{7}), 0);
    EXPECT_EQ(get<uint32_t>(5, kAudioBooleanControlPropertyValue), 1u);
    // The output mute shares the object but not the flag.
    EXPECT_EQ(get<uint32_t>(9, kAudioBooleanControlPropertyValue), 0u);
    ASSERT_TRUE(mute.waitFor(kAudioBooleanControlPropertyValue));
}

} // namespace
} // namespace drivertest
