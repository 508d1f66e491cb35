/*
 * Drives the box, object 2, through the device layer as a program would: it reads and sets
 * properties, and listens for the changes that come back. Listeners are made before the set they
 * are to hear, and reload() stands for a fresh load of the driver, which separates what persists
 * (the acquired flag) from what does not (the name).
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"

namespace drivertest {
namespace {

using namespace hal;
using au::fourcc;

using LTAudioBoxTest = DriverTest;

// Expected codes and strings are written out rather than taken from the driver's constants, so a
// changed constant shows up here.
TEST_F(LTAudioBoxTest, AnswersTheStandardBoxProperties) {
    struct ScalarCase {
        PropertySelector selector;
        uint32_t value;
    };
    for (const auto& c :
         {ScalarCase{kAudioObjectPropertyBaseClass, fourcc("aobj")},
          ScalarCase{kAudioObjectPropertyClass, fourcc("abox")},
          ScalarCase{kAudioBoxPropertyTransportType, fourcc("virt")}, ScalarCase{kAudioBoxPropertyHasAudio, 1},
          ScalarCase{kAudioBoxPropertyHasVideo, 0}, ScalarCase{kAudioBoxPropertyHasMIDI, 0},
          ScalarCase{kAudioBoxPropertyIsProtected, 0}, ScalarCase{kAudioBoxPropertyAcquired, 1},
          ScalarCase{kAudioBoxPropertyAcquisitionFailed, 0}, ScalarCase{kAudioObjectPropertyIdentify, 0}}) {
        // The selector is printed as four characters, since a bare number would not tell which row
        // failed.
        EXPECT_EQ(get<uint32_t>(2, c.selector), c.value) << au::fourccToString(c.selector);
    }
    // Object ids are translated with id(), because the numbers seen through the device layer need
    // not be the driver's own.
    EXPECT_EQ(get<ObjectID>(2, kAudioObjectPropertyOwner), id(1));
    struct StringCase {
        PropertySelector selector;
        const char* value;
    };
    for (const auto& c :
         {StringCase{kAudioObjectPropertyName, "Null Box"}, StringCase{kAudioObjectPropertyModelName, "Null Model"},
          StringCase{kAudioObjectPropertySerialNumber, "00000001"},
          StringCase{kAudioObjectPropertyFirmwareVersion, "1.0"},
          StringCase{kAudioBoxPropertyBoxUID, "LTAudioBox_UID"}}) {
        std::string text;
        EXPECT_EQ(system().getPropertyString(id(2), {c.selector}, text), 0);
        EXPECT_EQ(text, c.value);
    }
    EXPECT_TRUE(getIDs(2, kAudioObjectPropertyOwnedObjects).empty());
    // A fresh box is acquired, so its list holds exactly the device.
    EXPECT_EQ(getIDs(2, kAudioBoxPropertyDeviceList), std::vector<ObjectID>{device()});
}

TEST_F(LTAudioBoxTest, NameLastsUntilTheDriverIsLoadedAgain) {
    ListenerRecorder heard(id(2), {kAudioObjectPropertyName});
    ASSERT_EQ(system().setPropertyValue(id(2), {kAudioObjectPropertyName}, "Studio"), 0);
    std::string text;
    system().getPropertyString(id(2), {kAudioObjectPropertyName}, text);
    EXPECT_EQ(text, "Studio");
    EXPECT_TRUE(heard.waitFor(kAudioObjectPropertyName));
    // A number has the right size for a reference but is not a string, so it is the value check
    // that refuses it.
    EXPECT_EQ(system().setPropertyValue(id(2), {kAudioObjectPropertyName}, 7), kAudioHardwareUnspecifiedError);
    reload();
    system().getPropertyString(id(2), {kAudioObjectPropertyName}, text);
    // The name is kept in memory only, and loading sets it back to the constant.
    EXPECT_EQ(text, "Null Box");
}

TEST_F(LTAudioBoxTest, AcquisitionHidesTheDeviceAndPersistsThroughTheHostStorage) {
    // One recorder for each object that reports: the box for its own two properties, the plug-in
    // for its list, and the system object for the device layer's answer to that.
    ListenerRecorder box(id(2), {kAudioBoxPropertyAcquired, kAudioBoxPropertyDeviceList});
    ListenerRecorder plugIn(id(1), {kAudioPlugInPropertyDeviceList});
    ListenerRecorder systemList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices});

    // The same value again changes nothing and writes nothing.
    ASSERT_EQ(system().setProperty(id(2), {kAudioBoxPropertyAcquired}, uint32_t{1}), 0);
    // A count of zero proves something only after late notifications have had their chance to
    // arrive.
    box.settle(host());
    EXPECT_EQ(box.count(kAudioBoxPropertyAcquired), 0u);

    ASSERT_EQ(system().setProperty(id(2), {kAudioBoxPropertyAcquired}, uint32_t{0}), 0);
    EXPECT_TRUE(getIDs(1, kAudioPlugInPropertyDeviceList).empty());
    EXPECT_TRUE(getIDs(2, kAudioBoxPropertyDeviceList).empty());
    // The plug-in still owns the box while the device is gone; otherwise nothing would be left to
    // acquire it again with.
    EXPECT_EQ(getIDs(1, kAudioObjectPropertyOwnedObjects), std::vector<ObjectID>{id(2)});
    EXPECT_TRUE(box.waitFor(kAudioBoxPropertyAcquired));
    EXPECT_TRUE(box.waitFor(kAudioBoxPropertyDeviceList));
    EXPECT_TRUE(plugIn.waitFor(kAudioPlugInPropertyDeviceList));
    EXPECT_TRUE(systemList.waitFor(kAudioHardwarePropertyDevices));
    // The literal holds two bytes, the character and its terminator, which is too short for a
    // 32-bit flag.
    EXPECT_EQ(system().setPropertyData(id(2), {kAudioBoxPropertyAcquired}, 2, "\1"),
              kAudioHardwareBadPropertySizeError);

    // The next load finds the box as it was left, and the device unlisted.
    reload();
    EXPECT_EQ(get<uint32_t>(2, kAudioBoxPropertyAcquired), 0u);
    std::vector<ObjectID> devices;
    ASSERT_EQ(system().getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices), 0);
    // With the device unlisted the layer has no object for it, and the lookup gives 0.
    EXPECT_EQ(device(), 0u);

    // Acquiring it again brings the device back into the device layer.
    ListenerRecorder again(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices});
    // The recorder above is new because the one made before the reload has already heard a device
    // list change.
    ASSERT_EQ(system().setProperty(id(2), {kAudioBoxPropertyAcquired}, uint32_t{1}), 0);
    ASSERT_TRUE(again.waitFor(kAudioHardwarePropertyDevices));
    again.settle(host());
    ASSERT_NE(device(), 0u);
    ASSERT_EQ(system().getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices), 0);
    EXPECT_NE(std::find(devices.begin(), devices.end(), device()), devices.end());
    // A second load shows that the return to acquired was stored as well, not only the release.
    reload();
    EXPECT_EQ(get<uint32_t>(2, kAudioBoxPropertyAcquired), 1u);
}

TEST_F(LTAudioBoxTest, IdentifyTakesFourBytesAndOtherSetsAreRefused) {
    EXPECT_EQ(system().setProperty(id(2), {kAudioObjectPropertyIdentify}, uint32_t{1}), 0);
    // Eight bytes are refused, not cut to the first four.
    EXPECT_EQ(system().setPropertyData(id(2), {kAudioObjectPropertyIdentify}, 8, "12345678"),
              kAudioHardwareBadPropertySizeError);
    // The property exists but can only be read, and a set gets the same answer as an unknown
    // selector.
    EXPECT_EQ(system().setProperty(id(2), {kAudioBoxPropertyHasAudio}, uint32_t{0}),
              kAudioHardwareUnknownPropertyError);
}

} // namespace
} // namespace drivertest
