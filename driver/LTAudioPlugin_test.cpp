/*
 * Checks the plug-in object (ID 1) through the system's property calls: its class, its owned box
 * and device, UID translation and the refusal of writes. The fixture supplies the running system
 * and the live object IDs, so expectations compare against id(2) and device().
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

using LTAudioPluginTest = DriverTest;

TEST_F(LTAudioPluginTest, AnswersItsClassOwnerListsAndStrings) {
    EXPECT_EQ(get<uint32_t>(1, kAudioObjectPropertyBaseClass), fourcc("aobj"));
    EXPECT_EQ(get<uint32_t>(1, kAudioObjectPropertyClass), fourcc("aplg"));
    // Owner 0 means no object owns the plug-in: it is the root above the box and device.
    EXPECT_EQ(get<uint32_t>(1, kAudioObjectPropertyOwner), 0u);
    EXPECT_EQ(getIDs(1, kAudioPlugInPropertyBoxList), std::vector<ObjectID>{id(2)});
    EXPECT_EQ(getIDs(1, kAudioPlugInPropertyDeviceList), std::vector<ObjectID>{device()});
    // The vector comparison also fixes the order: box first, then device.
    EXPECT_EQ(getIDs(1, kAudioObjectPropertyOwnedObjects), (std::vector<ObjectID>{id(2), device()}));
    fnd::Value value;
    ASSERT_EQ(system().getPropertyValue(id(1), {kAudioPlugInPropertyResourceBundle}, value), 0);
    EXPECT_EQ(value, fnd::Value(""));
    ASSERT_EQ(system().getPropertyValue(id(1), {kAudioObjectPropertyManufacturer}, value), 0);
    EXPECT_TRUE(value.isString());
    // The system lists the device it publishes.
    std::vector<ObjectID> devices;
    ASSERT_EQ(system().getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices), 0);
    // Searches instead of comparing whole lists, so other devices in the system don't fail the
    // test.
    EXPECT_NE(std::find(devices.begin(), devices.end(), device()), devices.end());
}

TEST_F(LTAudioPluginTest, TranslatesUIDsOnlyWithAStringQualifier) {
    struct TranslationCase {
        PropertySelector selector;
        fnd::Value qualifier;
        ObjectID expected;
    };
    // A UID of the wrong kind, an unknown one or a non-string value is no error: the call succeeds
    // and yields object 0.
    const TranslationCase cases[] = {
        {kAudioPlugInPropertyTranslateUIDToDevice, fnd::Value("LTAudioDevice_UID"), device()},
        {kAudioPlugInPropertyTranslateUIDToDevice, fnd::Value("LTAudioBox_UID"), 0},
        {kAudioPlugInPropertyTranslateUIDToDevice, fnd::Value(3), 0},
        {kAudioPlugInPropertyTranslateUIDToBox, fnd::Value("LTAudioBox_UID"), id(2)},
        {kAudioPlugInPropertyTranslateUIDToBox, fnd::Value("something"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qualifier.description());
        // Starts at 99 so that an expected 0 must have been written by the call.
        ObjectID out = 99;
        ASSERT_EQ(system().getProperty(id(1), {c.selector}, out, c.qualifier), 0);
        EXPECT_EQ(out, c.expected);
    }
    // A qualifier of plain bytes or none is the wrong size.
    ObjectID out = 0;
    EXPECT_EQ(system().getProperty(id(1), {kAudioPlugInPropertyTranslateUIDToDevice}, out, fnd::Value::data("abcd", 4)),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(system().getProperty(id(1), {kAudioPlugInPropertyTranslateUIDToDevice}, out),
              kAudioHardwareBadPropertySizeError);
}

TEST_F(LTAudioPluginTest, NothingIsSettable) {
    // Starts true so that the false checked below has to come from the call.
    bool settable = true;
    EXPECT_EQ(system().isPropertySettable(id(1), {kAudioPlugInPropertyBoxList}, settable), 0);
    EXPECT_FALSE(settable);
    const uint32_t value = 0;
    // The box list can be read, yet setting it gives the same error as the unknown selector
    // 'zzzz'.
    EXPECT_EQ(system().setProperty(id(1), {kAudioPlugInPropertyBoxList}, value), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(system().setProperty(id(1), {fourcc("zzzz")}, value), kAudioHardwareUnknownPropertyError);
}

} // namespace
} // namespace drivertest
