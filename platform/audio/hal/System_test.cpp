/*
 * Exercises System through simulated back ends that stand in for real audio hardware. The fixture
 * installs a back end with two devices on the process-wide system object, and the tests then call
 * System with the ids it handed out. Changes are made through System or directly on the back end,
 * and listeners registered on the main queue hear of them only when the test turns the main run
 * loop with drain. As the system object outlives each test, tear-down uninstalls the fixture's
 * back end and drains again, so that the next test starts from an empty queue.
 */
#include "platform/audio/hal/System.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace hal {
namespace {

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs whatever is still queued on the main queue before the new back end and its devices
        // appear.
        drain();
        sim = SimulatedBackend::install();
        DeviceDescription speakers;
        speakers.name = "Built-in Output Speakers";
        speakers.uid = "BuiltInSpeakerDevice";
        speakers.outputDataSource = fourcc("ispk");
        speakers.availableDataSources = {fourcc("ispk"), fourcc("hdpn")};
        speaker = sim->addDevice(speakers);
        DeviceDescription usb;
        usb.name = "USB Audio";
        usb.uid = "USB-1";
        usb.transportType = kAudioDeviceTransportTypeUSB;
        usb.inputStreams = {2};
        usbDevice = sim->addDevice(usb);
        // Spends the notices raised by adding the devices, so that a test counting listener calls
        // sees only its own changes.
        drain();
    }
    void TearDown() override {
        sim->uninstall();
        drain();
    }
    // Main-queue work runs only when the main thread turns its run loop, which the test does by
    // hand. Several turns leave room for work that queues further work. Must be called on the main
    // thread.
    static void drain() {
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    // Shared by all tests in the process, so listeners and back ends added to it stay until they
    // are removed.
    System& system = System::shared();
    std::shared_ptr<SimulatedBackend> sim;
    ObjectID speaker = 0;
    ObjectID usbDevice = 0;
};

TEST_F(SystemTest, BadObjectsAndUnknownSelectorsAnswerThePlatformsCodes) {
    uint32_t value = 0;
    uint32_t size = sizeof(value);
    // No object holds the id 9999, so the object error is expected even though the selector itself
    // is a known one.
    EXPECT_FALSE(system.hasProperty(9999, {kAudioDevicePropertyDeviceIsAlive}));
    EXPECT_EQ(system.getPropertyData(9999, {kAudioDevicePropertyDeviceIsAlive}, size, &value),
              kAudioHardwareBadObjectError);
    EXPECT_EQ(system.setProperty(9999, {kAudioDevicePropertyBufferFrameSize}, value), kAudioHardwareBadObjectError);
    EXPECT_EQ(system.getPropertyData(speaker, {fourcc("zzzz")}, size, &value), kAudioHardwareUnknownPropertyError);
    EXPECT_FALSE(system.hasProperty(speaker, {fourcc("zzzz")}));
    bool settable = true;
    EXPECT_EQ(system.isPropertySettable(speaker, {fourcc("zzzz")}, settable), kAudioHardwareUnknownPropertyError);
    au::TimeStamp now;
    EXPECT_EQ(system.getCurrentTime(9999, now), kAudioHardwareBadObjectError);
    // Unlike 9999 the speaker exists, but no procedure has been started on it, so it has no
    // running clock to read.
    EXPECT_EQ(system.getCurrentTime(speaker, now), kAudioHardwareNotRunningError);
}

TEST_F(SystemTest, SizeRulesFollowThePlatform) {
    // The C-string name counts its terminator and is cut, still terminated, to the room given.
    char name[1024] = {};
    uint32_t size = sizeof(name);
    ASSERT_EQ(
        system.getPropertyData(speaker, {kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeOutput}, size, name),
        kAudioHardwareNoError);
    // 24 characters and the terminator make 25 bytes, although the room offered was 1024.
    EXPECT_EQ(size, std::strlen("Built-in Output Speakers") + 1);
    char shortName[10] = {};
    size = sizeof(shortName);
    ASSERT_EQ(system.getPropertyData(speaker, {kAudioDevicePropertyDeviceName}, size, shortName),
              kAudioHardwareNoError);
    EXPECT_EQ(size, 10u);
    // Ten bytes of room hold nine characters, up to and including the space after "Built-in", and
    // the terminator.
    EXPECT_STREQ(shortName, "Built-in ");

    // A fixed-size value needs all its room; a list is cut to whole entries.
    uint16_t tooSmall = 0;
    size = sizeof(tooSmall);
    EXPECT_EQ(system.getPropertyData(speaker, {kAudioDevicePropertyDeviceIsAlive}, size, &tooSmall),
              kAudioHardwareBadPropertySizeError);
    double rate = 0;
    uint32_t rateAsInt = 0;
    // The template offers sizeof(uint32_t), 4 bytes, for a rate that is a double of 8 bytes. The
    // call fails instead of converting the number.
    EXPECT_EQ(system.getProperty(speaker, {kAudioDevicePropertyNominalSampleRate}, rateAsInt),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(system.getProperty(speaker, {kAudioDevicePropertyNominalSampleRate}, rate), kAudioHardwareNoError);
    EXPECT_EQ(rate, 48000.0);
    ObjectID devices[2] = {};
    // Six bytes hold one whole 4-byte id and half of another. Only the first is written and the
    // size comes back as 4, not 6.
    size = 6;
    ASSERT_EQ(system.getPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, size, devices),
              kAudioHardwareNoError);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(devices[0], speaker);

    // Values handed out by reference travel as values, with the platform's reference size.
    EXPECT_EQ(system.getPropertyDataSize(speaker, {kAudioDevicePropertyDeviceUID}, size), kAudioHardwareNoError);
    EXPECT_EQ(size, kPropertyReferenceSize);
    char bytes[8];
    size = sizeof(bytes);
    // The UID is a string handed out by reference, so the bytes call refuses it whatever the
    // buffer; getPropertyString below is the way to read it.
    EXPECT_EQ(system.getPropertyData(speaker, {kAudioDevicePropertyDeviceUID}, size, bytes),
              kAudioHardwareIllegalOperationError);
    std::string uid;
    EXPECT_EQ(system.getPropertyString(speaker, {kAudioDevicePropertyDeviceUID}, uid), kAudioHardwareNoError);
    EXPECT_EQ(uid, "BuiltInSpeakerDevice");
}

TEST_F(SystemTest, SystemObjectMergesBackEndsAndTranslatesUIDs) {
    auto second = SimulatedBackend::install();
    DeviceDescription other;
    other.uid = "Other-1";
    const ObjectID otherDevice = second->addDevice(other);
    std::vector<ObjectID> devices;
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices),
              kAudioHardwareNoError);
    // The merged list follows the order in which back ends joined and, within a back end, the
    // order in which its devices were added.
    EXPECT_EQ(devices, (std::vector<ObjectID>{speaker, usbDevice, otherDevice}));

    ObjectID found = 0;
    // The UID to look up travels as the qualifier, and the answer is a plain object id.
    EXPECT_EQ(system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDeviceForUID}, found,
                                 fnd::Value("Other-1")),
              kAudioHardwareNoError);
    EXPECT_EQ(found, otherDevice);
    EXPECT_EQ(system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslateUIDToDevice}, found,
                                 fnd::Value("nobody")),
              kAudioHardwareNoError);
    // An unmatched UID is no error: the call succeeds and overwrites the id found before with
    // kAudioObjectUnknown. Callers must check the id as well as the status.
    EXPECT_EQ(found, kAudioObjectUnknown);
    // Without a qualifier there is no UID to translate, which is answered as a size error and not
    // as an unknown device.
    EXPECT_EQ(system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDeviceForUID}, found),
              kAudioHardwareBadPropertySizeError);

    // The first back end provides the default devices.
    ObjectID output = 0;
    ASSERT_EQ(system.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, output),
              kAudioHardwareNoError);
    EXPECT_EQ(output, speaker);

    // Uninstalling takes the back end's devices out of the merged list and retires their ids, so
    // the old id no longer answers for any property.
    second->uninstall();
    ASSERT_EQ(system.getPropertyList(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices),
              kAudioHardwareNoError);
    EXPECT_EQ(devices, (std::vector<ObjectID>{speaker, usbDevice}));
    EXPECT_FALSE(system.hasProperty(otherDevice, {kAudioObjectPropertyClass}));
}

TEST_F(SystemTest, ListenersRunOnTheirQueueAfterTheChangeOnceEach) {
    std::vector<std::vector<PropertyAddress>> calls;
    // The block holds `calls` by reference, so it has to be removed before the test returns.
    PropertyListenerBlock block([&](const std::vector<PropertyAddress>& addresses) {
        EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
        calls.push_back(addresses);
    });
    const PropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice};
    ASSERT_EQ(system.addPropertyListener(kAudioObjectSystemObject, defaultOutput, fnd::DispatchQueue::main(), block),
              kAudioHardwareNoError);
    // Adding the same block again leaves one registration.
    ASSERT_EQ(system.addPropertyListener(kAudioObjectSystemObject, defaultOutput, fnd::DispatchQueue::main(), block),
              kAudioHardwareNoError);

    // The setter runs on the main thread, the very thread the listener is bound to, and still must
    // not call it directly. The call waits in the main queue until drain.
    ASSERT_EQ(system.setProperty(kAudioObjectSystemObject, defaultOutput, usbDevice), kAudioHardwareNoError);
    EXPECT_TRUE(calls.empty()) << "delivered later, not from inside the change";
    drain();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<PropertyAddress>{defaultOutput});

    // A change that was queued before removal is not delivered after it.
    sim->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speaker);
    // No drain has run since the change, so its delivery is still pending when the block is
    // removed. The count staying at 1 shows that removal also holds back deliveries already
    // queued.
    ASSERT_EQ(system.removePropertyListener(kAudioObjectSystemObject, defaultOutput, fnd::DispatchQueue::main(), block),
              kAudioHardwareNoError);
    drain();
    EXPECT_EQ(calls.size(), 1u);
    // The first removal took the only registration, so a second finds nothing. This also proves
    // that the repeated add above did not leave a duplicate.
    EXPECT_EQ(system.removePropertyListener(kAudioObjectSystemObject, defaultOutput, fnd::DispatchQueue::main(), block),
              kAudioHardwareIllegalOperationError);
}

TEST_F(SystemTest, ListenersOnAnotherQueueRunThere) {
    auto queue = fnd::DispatchQueue::serial("hal.test.listeners");
    fnd::DispatchSemaphore delivered(0);
    // Written on the listener's queue and read on the test's thread, hence atomic. The block
    // stores it before signalling, so the value is set once the wait returns.
    std::atomic<bool> onQueue{false};
    PropertyListenerBlock block([&](const std::vector<PropertyAddress>&) {
        onQueue = queue->isCurrent();
        delivered.signal();
    });
    const PropertyAddress source{kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput};
    ASSERT_EQ(system.addPropertyListener(speaker, source, queue, block), kAudioHardwareNoError);
    sim->setDataSource(speaker, kAudioObjectPropertyScopeOutput, fourcc("hdpn"));
    // The main run loop is not turned, so delivery must come from the serial queue itself. The
    // timeout makes a lost notice fail the test instead of hanging it.
    ASSERT_TRUE(delivered.wait(5.0));
    EXPECT_TRUE(onQueue);
    system.removePropertyListener(speaker, source, queue, block);
}

TEST_F(SystemTest, ScriptedEventsReachListenersInOrder) {
    std::vector<std::string> seen;
    auto record = [&](const char* what) {
        // `seen` is captured by reference and `what` by value, because the parameter is gone once
        // `record` returns while the string literal it points to stays.
        return PropertyListenerBlock([&seen, what](const std::vector<PropertyAddress>&) { seen.push_back(what); });
    };
    // With one queue for all listeners the calls run one after another, so `seen` needs no lock
    // and its order is the order of delivery.
    const auto main = fnd::DispatchQueue::main();
    auto defaults = record("default");
    auto source = record("source");
    auto format = record("format");
    auto alive = record("alive");
    auto devices = record("devices");
    system.addPropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, main, defaults);
    system.addPropertyListener(speaker, {kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput}, main,
                               source);
    // Listens for the sample rate, so the change of stream format to 44100 below has to be
    // reported as a rate change too.
    system.addPropertyListener(usbDevice, {kAudioDevicePropertyNominalSampleRate}, main, format);
    system.addPropertyListener(usbDevice, {kAudioDevicePropertyDeviceIsAlive}, main, alive);
    system.addPropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, main, devices);

    sim->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, usbDevice);
    sim->setDataSource(speaker, kAudioObjectPropertyScopeOutput, fourcc("hdpn"));
    sim->setStreamFormat(usbDevice, kAudioObjectPropertyScopeOutput, 44100, 2);
    // Removing the default device also moves the default back to the remaining device.
    sim->removeDevice(usbDevice);
    drain();
    // The first three entries match the first three changes. Removing the USB device yields the
    // last three: it stops being alive, leaves the device list, and the default output moves off
    // it.
    EXPECT_EQ(seen, (std::vector<std::string>{"default", "source", "format", "alive", "devices", "default"}));

    uint32_t dataSource = 0;
    system.getProperty(speaker, {kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeOutput}, dataSource);
    EXPECT_EQ(dataSource, fourcc("hdpn"));
    system.removePropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, main,
                                  defaults);
    system.removePropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, main, devices);
}

} // namespace
} // namespace hal
