/*
 * Exercises the loaded driver from two sides: straight through its interface table, as a host
 * calls it, and through the device layer that system() gives. The direct tests use the driver's
 * own object ids (3 is the device, 7 and 8 the left and right volume), while calls through
 * system() need ids mapped by id(). They check reference counting, property sizes, volume sets,
 * refusal of bad arguments and rate changes. The last test mixes random calls on both paths and
 * accepts only a fixed set of status codes.
 */
#include "driver/testsupport/DriverTestFixture.h"

#include "platform/audio/hal/Properties.h"

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <random>

namespace drivertest {
namespace {

using namespace hal;

// The class is a property that audio objects have in common, so a refusal of this address comes
// from the reference, the object id or another argument, not from the selector.
constexpr PropertyAddress kClassAddress{kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal, 0};

// Adds two ways round the device layer: the driver's raw function table, and the factory function
// looked up in the library itself.
class LTAudioDriverTest : public DriverTest {
protected:
    // The driver reference is the address of a pointer to the table, hence two dereferences. Table
    // calls still take driver() as their first argument.
    const PlugInDriverInterface& table() { return **driver(); }
    PlugInFactory factory() {
        // RTLD_NOLOAD yields a handle only if the library is already in the process. The test thus
        // reaches the copy the host loaded, whose factory answer can be compared with driver(),
        // and never loads one itself.
        void* library = ::dlopen((host().plugIn().bundlePath + "/OrvoAudio.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr);
        return reinterpret_cast<PlugInFactory>(::dlsym(library, "LTAudio_Create"));
    }
};

// The factory is asked for the driver type, for an interface UUID that isn't a type, and for null;
// only the first gets a reference.
TEST_F(LTAudioDriverTest, FactoryServesOnlyTheDriverTypeAndLeavesTheCountAlone) {
    PlugInFactory create = factory();
    // Stops the test here if the symbol wasn't found, since the next lines call through the
    // pointer.
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(nullptr, &kPlugInTypeUUID), driver());
    EXPECT_EQ(create(nullptr, &kPlugInDriverInterfaceUUID), nullptr);
    EXPECT_EQ(create(nullptr, nullptr), nullptr);
    // The host's own query holds one reference.
    EXPECT_EQ(table().AddRef(driver()), 2u);
    // Gives back the reference just taken, so the count is 1 again, as the test found it.
    EXPECT_EQ(table().Release(driver()), 1u);
}

// Follows the count from the host's single reference: two successful queries make it 3, and the
// AddRef makes it 4.
TEST_F(LTAudioDriverTest, InterfaceQueriesCountReferencesAndReleaseStopsAtZero) {
    void* out = nullptr;
    EXPECT_EQ(table().QueryInterface(driver(), kPlugInIUnknownUUID, &out), kPlugInNoError);
    // Both supported UUIDs lead to the same reference, so the identity of the driver doesn't
    // depend on which interface was asked for.
    EXPECT_EQ(out, driver());
    EXPECT_EQ(table().QueryInterface(driver(), kPlugInDriverInterfaceUUID, &out), kPlugInNoError);
    EXPECT_EQ(table().AddRef(driver()), 4u);
    // Five releases for four references: the last finds the count at 0 and must answer 0 again,
    // not wrap round to a huge unsigned number. The host's own reference is among those dropped.
    for (uint32_t expected : {3u, 2u, 1u, 0u, 0u}) {
        EXPECT_EQ(table().Release(driver()), expected);
    }
    // A type UUID is good for the factory but is no interface, the reverse of the factory test. A
    // null result pointer gets the same code even with a supported UUID.
    EXPECT_EQ(table().QueryInterface(driver(), kPlugInTypeUUID, &out), kPlugInNoInterface);
    EXPECT_EQ(table().QueryInterface(driver(), kPlugInIUnknownUUID, nullptr), kPlugInNoInterface);
}

// Sizes agree with what a get writes in every scope, and a volume control takes nothing but a level in its range.
TEST_F(LTAudioDriverTest, SizesMatchTheDataAndVolumeSetsStayInRange) {
    struct SizeCase {
        ObjectID object;
        PropertySelector selector;
        PropertyScope scope;
    };
    // The unknown scopes are there because size and data are worked out by separate calls: both
    // must treat such a scope alike, and both must succeed. Object 7 adds a scalar and the
    // owned-objects list of a control.
    const SizeCase sizes[] = {
        {3, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeGlobal},
        {3, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput},
        {3, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput},
        {3, kAudioDevicePropertyStreams, au::fourcc("ptru")},
        {3, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeWildcard},
        {3, kAudioDevicePropertyStreams, au::fourcc("junk")},
        {3, kAudioObjectPropertyOwnedObjects, au::fourcc("junk")},
        {7, kAudioLevelControlPropertyScalarValue, kAudioObjectPropertyScopeGlobal},
        {7, kAudioObjectPropertyOwnedObjects, kAudioObjectPropertyScopeGlobal},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(au::fourccToString(c.selector) + " in " + au::fourccToString(c.scope));
        const PropertyAddress address{c.selector, c.scope, 0};
        uint32_t size = 0;
        ASSERT_EQ(table().GetPropertyDataSize(driver(), c.object, 0, &address, 0, nullptr, &size), 0);
        // 64 bytes are meant to be more than any row needs, so that the written count shows the
        // real data size and not a cut-off by the buffer.
        std::array<uint8_t, 64> data{};
        uint32_t written = 0;
        ASSERT_EQ(
            table().GetPropertyData(driver(), c.object, 0, &address, 0, nullptr, data.size(), &written, data.data()),
            0);
        EXPECT_EQ(written, size);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct SetCase {
        ObjectID object;
        PropertySelector selector;
        uint32_t size;
        float value;
        OSStatus status;
        // What the left (7) and right (8) controls read afterwards.
        float left, right;
    };
    // The rows run in order and share the driver's state, so each one's left and right values
    // build on the rows before. The first sets only the left side and expects 1.0 on the right,
    // the starting level. Finite values outside the range are accepted and clamped: 1.5 reads back
    // as 1.0 and -0.25 as 0.0. NaN and the infinities are refused instead, as are wrong sizes and
    // selectors, and both levels then stay at 0.75 and 0.0. Moving or inserting a row means
    // working out the later expectations again.
    const SetCase sets[] = {
        {7, kAudioLevelControlPropertyScalarValue, 4, 0.5f, 0, 0.5f, 1.0f},
        {8, kAudioLevelControlPropertyScalarValue, 4, 0.25f, 0, 0.5f, 0.25f},
        {7, kAudioLevelControlPropertyScalarValue, 4, 1.5f, 0, 1.0f, 0.25f},
        {8, kAudioLevelControlPropertyScalarValue, 4, -0.25f, 0, 1.0f, 0.0f},
        {7, kAudioLevelControlPropertyScalarValue, 4, 0.75f, 0, 0.75f, 0.0f},
        {7, kAudioLevelControlPropertyScalarValue, 4, nan, kAudioHardwareIllegalOperationError, 0.75f, 0.0f},
        {8, kAudioLevelControlPropertyScalarValue, 4, infinity, kAudioHardwareIllegalOperationError, 0.75f, 0.0f},
        {7, kAudioLevelControlPropertyScalarValue, 4, -infinity, kAudioHardwareIllegalOperationError, 0.75f, 0.0f},
        {7, kAudioLevelControlPropertyScalarValue, 2, 0.5f, kAudioHardwareBadPropertySizeError, 0.75f, 0.0f},
        {8, kAudioLevelControlPropertyScalarValue, 8, 0.5f, kAudioHardwareBadPropertySizeError, 0.75f, 0.0f},
        {7, au::fourcc("zzzz"), 4, 0.5f, kAudioHardwareUnknownPropertyError, 0.75f, 0.0f},
        {8, 0, 4, 0.5f, kAudioHardwareUnknownPropertyError, 0.75f, 0.0f},
        {8, kAudioControlPropertyScope, 4, 0.5f, kAudioHardwareUnknownPropertyError, 0.75f, 0.0f},
        {7, kAudioBooleanControlPropertyValue, 4, 0.5f, kAudioHardwareUnknownPropertyError, 0.75f, 0.0f},
        {8, kAudioLevelControlPropertyScalarValue, 4, 1.0f, 0, 0.75f, 1.0f},
    };
    auto level = [&](ObjectID object) {
        const PropertyAddress address{kAudioLevelControlPropertyScalarValue, kAudioObjectPropertyScopeGlobal, 0};
        // -1 lies outside the level range, so a get that writes nothing can't pass for a real
        // level.
        float value = -1;
        uint32_t written = 0;
        EXPECT_EQ(table().GetPropertyData(driver(), object, 0, &address, 0, nullptr, sizeof(value), &written, &value),
                  0);
        return value;
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(std::to_string(c.object) + " " + au::fourccToString(c.selector) + " " + std::to_string(c.value));
        const PropertyAddress address{c.selector, kAudioObjectPropertyScopeGlobal, 0};
        // Eight zeroed bytes hold the 4-byte float and also cover the row that announces a size of
        // 8, so that row doesn't point the driver past the array.
        std::array<uint8_t, 8> data{};
        std::memcpy(data.data(), &c.value, sizeof(c.value));
        EXPECT_EQ(table().SetPropertyData(driver(), c.object, 0, &address, 0, nullptr, c.size, data.data()), c.status);
        // Both controls are read after each set, which also shows that a set on one side leaves
        // the other alone. Exact comparison works because the expected levels, such as 0.75 and
        // 0.25, have exact binary forms.
        EXPECT_EQ(level(7), c.left);
        EXPECT_EQ(level(8), c.right);
    }
}

// Goes through the ways a call can name the wrong thing: a foreign driver reference, an unknown
// object, a null argument, and an object of the wrong kind.
TEST_F(LTAudioDriverTest, ForeignReferencesAndUnknownObjectsAreRefused) {
    // The local pointer holds the same table address as the real one but lives elsewhere. The
    // reference therefore looks genuine when followed, and only comparing its own address tells it
    // apart.
    PlugInDriverInterface* other = *driver();
    PlugInDriverRef foreign = &other;
    void* out = nullptr;
    // The interface answers in its own codes, never in the device layer's.
    EXPECT_EQ(table().QueryInterface(foreign, kPlugInIUnknownUUID, &out), kPlugInNoInterface);
    // These two return a count and have no status to give, so 0 stands for the refusal. The real
    // count isn't touched by either call.
    EXPECT_EQ(table().AddRef(foreign), 0u);
    EXPECT_EQ(table().Release(foreign), 0u);
    EXPECT_FALSE(table().HasProperty(foreign, 3, 0, &kClassAddress));
    EXPECT_EQ(table().StartIO(foreign, 3, 1), kAudioHardwareBadObjectError);

    uint32_t size = 0;
    uint32_t value = 0;
    bool settable = false;
    // The driver's ids run from 1 to 9, so 0 and 10 lie just outside either end, and 0xFFFFFFFF is
    // the largest 32-bit id.
    for (ObjectID object : {0u, 10u, 12u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(table().HasProperty(driver(), object, 0, &kClassAddress)) << object;
        EXPECT_EQ(table().IsPropertySettable(driver(), object, 0, &kClassAddress, &settable),
                  kAudioHardwareBadObjectError);
        EXPECT_EQ(table().GetPropertyDataSize(driver(), object, 0, &kClassAddress, 0, nullptr, &size),
                  kAudioHardwareBadObjectError);
        EXPECT_EQ(table().GetPropertyData(driver(), object, 0, &kClassAddress, 0, nullptr, 4, &size, &value),
                  kAudioHardwareBadObjectError);
        EXPECT_EQ(table().SetPropertyData(driver(), object, 0, &kClassAddress, 0, nullptr, 4, &value),
                  kAudioHardwareBadObjectError);
    }
    // HasProperty can only say true or false, so a null address reads as false. The calls below
    // have a status and report the illegal operation, although object 3 exists.
    EXPECT_FALSE(table().HasProperty(driver(), 3, 0, nullptr));
    EXPECT_EQ(table().GetPropertyData(driver(), 3, 0, nullptr, 0, nullptr, 4, &size, &value),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(table().GetPropertyData(driver(), 3, 0, &kClassAddress, 0, nullptr, 4, &size, nullptr),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(table().GetPropertyDataSize(driver(), 3, 0, &kClassAddress, 0, nullptr, nullptr),
              kAudioHardwareIllegalOperationError);
    EXPECT_EQ(table().IsPropertySettable(driver(), 3, 0, &kClassAddress, nullptr), kAudioHardwareIllegalOperationError);

    ObjectID created = 0;
    EXPECT_EQ(table().CreateDevice(driver(), nullptr, nullptr, &created), kAudioHardwareUnsupportedOperationError);
    // The device exists, yet destroying it is unsupported: its lifetime isn't the host's to decide
    // through this call.
    EXPECT_EQ(table().DestroyDevice(driver(), 3), kAudioHardwareUnsupportedOperationError);
    // Object 4 is the input stream. It exists, but clients belong to a device, so it counts as a
    // bad object here.
    EXPECT_EQ(table().AddDeviceClient(driver(), 4, nullptr), kAudioHardwareBadObjectError);
    // Aborting is accepted for the device with nothing to undo, while the box, id 2, is refused as
    // not being a device.
    EXPECT_EQ(table().AbortDeviceConfigurationChange(driver(), 3, 0, nullptr), 0);
    EXPECT_EQ(table().AbortDeviceConfigurationChange(driver(), 2, 0, nullptr), kAudioHardwareBadObjectError);
}

// The change action passed to the call is the new rate itself, in whole hertz.
TEST_F(LTAudioDriverTest, ConfigurationChangeTakesOnlySupportedRatesForTheDevice) {
    // One hertz off a supported rate is refused, and so is a supported rate on the box. The get
    // that follows proves that neither call altered the device.
    EXPECT_EQ(table().PerformDeviceConfigurationChange(driver(), 3, 44101, nullptr), kAudioHardwareBadObjectError);
    EXPECT_EQ(table().PerformDeviceConfigurationChange(driver(), 2, 48000, nullptr), kAudioHardwareBadObjectError);
    EXPECT_EQ(get<double>(3, kAudioDevicePropertyNominalSampleRate), 44100.0);
    EXPECT_EQ(table().PerformDeviceConfigurationChange(driver(), 3, 48000, nullptr), 0);
    EXPECT_EQ(get<double>(3, kAudioDevicePropertyNominalSampleRate), 48000.0);
    // The zero time stamp period moves with the rate and equals it in frames, so each period lasts
    // one second: 48000 frames at 48000 Hz.
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyZeroTimeStampPeriod), 48000u);
    // Returns the device to its initial rate, which also shows that the change works in both
    // directions.
    EXPECT_EQ(table().PerformDeviceConfigurationChange(driver(), 3, 44100, nullptr), 0);
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyZeroTimeStampPeriod), 44100u);
}

// Random calls at every object, through the device layer and straight at the driver: every answer is one of the
// documented codes and nothing breaks.
TEST_F(LTAudioDriverTest, FuzzedCallsAnswerDocumentedCodesAndNeverCrash) {
    // The fixed seed and plain remainders, rather than library distributions, give the same
    // sequence of calls on each run. No draw depends on an answer of the driver, so a failing
    // round can be repeated.
    std::mt19937 random(20240611);
    // Returns a reference into the list, not a copy, so the list has to outlive the use of the
    // result.
    auto pick = [&](auto& list) -> decltype(list[0]) { return list[random() % list.size()]; };

    std::vector<PropertySelector> selectors = {kAudioObjectPropertyBaseClass,
                                               kAudioObjectPropertyClass,
                                               kAudioObjectPropertyOwner,
                                               kAudioObjectPropertyName,
                                               kAudioObjectPropertyModelName,
                                               kAudioObjectPropertyManufacturer,
                                               kAudioObjectPropertyOwnedObjects,
                                               kAudioObjectPropertyIdentify,
                                               kAudioObjectPropertySerialNumber,
                                               kAudioObjectPropertyFirmwareVersion,
                                               kAudioObjectPropertyControlList,
                                               kAudioObjectPropertyCustomPropertyInfoList,
                                               kAudioPlugInPropertyBoxList,
                                               kAudioPlugInPropertyDeviceList,
                                               kAudioPlugInPropertyTranslateUIDToBox,
                                               kAudioPlugInPropertyTranslateUIDToDevice,
                                               kAudioPlugInPropertyResourceBundle,
                                               kAudioBoxPropertyBoxUID,
                                               kAudioBoxPropertyAcquired,
                                               kAudioBoxPropertyDeviceList,
                                               kAudioBoxPropertyHasAudio,
                                               kAudioDevicePropertyDeviceUID,
                                               kAudioDevicePropertyModelUID,
                                               kAudioDevicePropertyTransportType,
                                               kAudioDevicePropertyRelatedDevices,
                                               kAudioDevicePropertyDeviceIsRunning,
                                               kAudioDevicePropertyLatency,
                                               kAudioDevicePropertyStreams,
                                               kAudioDevicePropertyNominalSampleRate,
                                               kAudioDevicePropertyAvailableNominalSampleRates,
                                               kAudioDevicePropertyIsHidden,
                                               kAudioDevicePropertyIcon,
                                               kAudioDevicePropertyPreferredChannelsForStereo,
                                               kAudioDevicePropertyPreferredChannelLayout,
                                               kAudioDevicePropertyZeroTimeStampPeriod,
                                               kAudioDevicePropertyDeviceName,
                                               kAudioDevicePropertyBufferFrameSize,
                                               kAudioDevicePropertyStreamConfiguration,
                                               kAudioStreamPropertyIsActive,
                                               kAudioStreamPropertyVirtualFormat,
                                               kAudioStreamPropertyAvailablePhysicalFormats,
                                               kAudioControlPropertyScope,
                                               kAudioLevelControlPropertyScalarValue,
                                               kAudioBooleanControlPropertyValue,
                                               au::fourcc("gavc"),
                                               au::fourcc("vcas"),
                                               au::fourcc("gaav"),
                                               au::fourcc("ioac"),
                                               au::fourcc("clst"),
                                               au::fourcc("acls"),
                                               au::fourcc("hbid"),
                                               au::fourcc("asdt"),
                                               au::fourcc("dbcl"),
                                               au::fourcc("hpac"),
                                               au::fourcc("cldf"),
                                               au::fourcc("rdbl"),
                                               au::fourcc("sdbl"),
                                               au::fourcc("blFx"),
                                               au::fourcc("svls"),
                                               au::fourcc("dlty"),
                                               au::fourcc("smwi"),
                                               au::fourcc("shms"),
                                               au::fourcc("zzzz"),
                                               0};
    // The last scope is not a real one, so that the selectors also meet an address no caller
    // should send.
    const std::vector<PropertyScope> scopes = {kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyScopeInput,
                                               kAudioObjectPropertyScopeOutput, au::fourcc("junk")};
    // Kept as a closed list: a new status code in the driver or the device layer fails this test
    // until it is added here.
    const std::vector<OSStatus> allowed = {0,
                                           kAudioHardwareUnknownPropertyError,
                                           kAudioHardwareBadPropertySizeError,
                                           kAudioHardwareBadObjectError,
                                           kAudioHardwareIllegalOperationError,
                                           kAudioHardwareUnspecifiedError,
                                           kAudioDeviceUnsupportedFormatError,
                                           kAudioHardwareUnsupportedOperationError};
    // Builds a random value of a random kind. A lambda can't name itself, so it is handed in as
    // self for the nested calls.
    auto randomValue = [&](int depth, auto& self) -> fnd::Value {
        // Cases 5 and 6 build containers and are open only at depths 0 and 1. At depth 2 the draw
        // is from 0 to 4, plain values only, which ends the recursion.
        switch (random() % (depth > 1 ? 5 : 7)) {
        case 0:
            return fnd::Value();
        case 1:
            // The cast comes before the subtraction, so the result is signed and runs from -100 to
            // 199.
            return fnd::Value(static_cast<int64_t>(random() % 300) - 100);
        case 2:
            // Runs from -0.5 to 1.499, so it falls on both sides of the 0 to 1 level range as well
            // as inside it.
            return fnd::Value(static_cast<double>(random() % 2000) / 1000.0 - 0.5);
        case 3:
            return fnd::Value(std::vector<std::string>{"1", "0", "", "2", " 1", "yes", "44100"}[random() % 7]);
        case 4:
            return fnd::Value(random() % 2 == 0);
        case 5: {
            fnd::Value array = fnd::Value::array();
            // Between no and three elements; the empty array is a case of its own for code that
            // reads the first entry.
            for (uint32_t i = random() % 4; i > 0; --i) {
                array.push_back(self(depth + 1, self));
            }
            return array;
        }
        default: {
            fnd::Value dictionary = fnd::Value::dictionary();
            for (const char* key : {"cpid", "cbid", "rvol", "dlvl", "drvl"}) {
                // Each key is present about half the time, and its value may be of the wrong kind,
                // so the reader meets missing and mistyped entries alike.
                if (random() % 2 == 0) {
                    dictionary.set(key, self(depth + 1, self));
                }
            }
            return fnd::Value(fnd::Array{dictionary});
        }
        }
    };

    std::vector<ObjectID> objects;
    for (ObjectID local = 1; local <= 9; ++local) {
        // system() calls need the id that id() gives for each of the nine driver objects; the
        // direct calls further down use the driver's own numbers.
        objects.push_back(id(local));
    }
    // An id added without the mapping, for calls that name an object the device layer is not
    // expected to know.
    objects.push_back(9999);
    std::vector<uint8_t> bytes(512);
    for (int i = 0; i < 6000; ++i) {
        const ObjectID object = pick(objects);
        const PropertyAddress address{pick(selectors), pick(scopes), static_cast<PropertyElement>(random() % 3)};
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        // A third of the rounds use an arbitrary size from 0 to 63, the rest a fixed choice up to
        // 300. Both stay below the 512 bytes of the buffers, so the announced size never exceeds
        // the real room.
        const uint32_t size = random() % 3 == 0 ? random() % 64 : std::vector<uint32_t>{0, 4, 8, 40, 300}[random() % 5];
        const fnd::Value qualifier = random() % 4 == 0 ? randomValue(0, randomValue) : fnd::Value();
        OSStatus status = 0;
        switch (random() % 6) {
        case 0: {
            bool settable = false;
            // Its answer is ignored, since either one is fine for a random address; the call only
            // has to return.
            system().hasProperty(object, address);
            status = system().isPropertySettable(object, address, settable);
            break;
        }
        case 1: {
            uint32_t out = 0;
            status = system().getPropertyDataSize(object, address, out, qualifier);
            break;
        }
        case 2: {
            // Goes in as the room available and comes back as the bytes used, so it may shrink but
            // must not grow, even when the call fails.
            uint32_t room = size;
            status = system().getPropertyData(object, address, room, bytes.data(), qualifier);
            EXPECT_LE(room, size);
            break;
        }
        case 3:
            // Rates and frame sizes that would make every later cycle huge stay out of the mix.
            if (address.selector == kAudioDevicePropertyNominalSampleRate ||
                address.selector == kAudioDevicePropertyBufferFrameSize) {
                // Leaves the whole round, not just the switch, so the direct call below is skipped
                // as well.
                continue;
            }
            status = system().setPropertyData(object, address, size, bytes.data(), qualifier);
            break;
        case 4: {
            fnd::Value out;
            status = system().getPropertyValue(object, address, out, qualifier);
            break;
        }
        default:
            status = system().setPropertyValue(object, address, randomValue(0, randomValue), qualifier);
            break;
        }
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), status), allowed.end())
            << au::fourccToString(address.selector) << " on " << object << ": " << status;

        // Straight at the driver, with any object id and, where a reference may be read, a real value behind it.
        const fnd::Value value = randomValue(0, randomValue);
        // Some properties carry a pointer to a value instead of the value itself. The first bytes
        // of the buffer therefore hold the address of a live object, which stays valid until the
        // round ends; random bytes there would be followed as a wild pointer.
        const fnd::Value* reference = &value;
        std::memcpy(bytes.data(), &reference, sizeof(reference));
        // Draws 0 to 13: nine real ids, plus 0 and 10 to 13, which the driver must refuse.
        const ObjectID raw = random() % 14;
        uint32_t written = 0;
        fnd::Value target;
        // The output buffer gets the same treatment with a separate target, so a get that follows
        // a pointer found there also lands on a live value.
        fnd::Value* targetPointer = &target;
        std::vector<uint8_t> out(512);
        std::memcpy(out.data(), &targetPointer, sizeof(targetPointer));
        // Half the rounds get and half set. A set of the nominal rate is left out and counted as
        // 0, for the reason given in the switch above.
        status = random() % 2 == 0
                     ? table().GetPropertyData(driver(), raw, 0, &address, 0, nullptr, size, &written, out.data())
                     : (address.selector == kAudioDevicePropertyNominalSampleRate
                            ? 0
                            : table().SetPropertyData(driver(), raw, 0, &address, 0, nullptr, size, bytes.data()));
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), status), allowed.end())
            << "raw " << au::fourccToString(address.selector) << " on " << raw << ": " << status;
        // After a get this checks that no more than the announced size is reported. After a set it
        // holds trivially, because written is still 0.
        EXPECT_LE(written, size);
    }
    // Still alive and answering.
    EXPECT_EQ(get<uint32_t>(3, kAudioDevicePropertyDeviceIsAlive), 1u);
}

} // namespace
} // namespace drivertest
