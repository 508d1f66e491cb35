/*
 * Keeps the ids of the virtual device, the active output and the output to return to, and answers
 * questions about the system's audio devices. start records the default output, and later calls of
 * updateLastActiveDevice move the former output into lastActiveDeviceId_. Lookups by transport,
 * source, name or UID walk one cached device list through firstMatching, which gives
 * kAudioObjectUnknown when nothing fits. The list is loaded on first use and stays as it is until
 * a reload replaces it. Transport and data source are fetched by device id and not taken from the
 * list.
 */
#include "app/devices/OrvoDeviceManager.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "frameworks/audiohelper/OVAudioHelperUtility.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cctype>

using namespace hal;

namespace {

constexpr uint32_t kDataSourceInternalSpeaker = au::fourcc("ispk");
constexpr uint32_t kDataSourceHeadphones = au::fourcc("hdpn");
constexpr const char* kDebugConfigFile = "Orvo_SIPDebugConfig.plist";
constexpr const char* kShouldLoadDevice = "shouldLoadDevice";
constexpr const char* kVirtualDeviceNames[] = {"OrvoAudio", "OrvoAudioDevice"};

// Removes every NUL character, not only a terminating one.
std::string withoutNuls(std::string text) {
    std::erase(text, '\0');
    return text;
}

std::string lowered(std::string text) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The virtual device's names as they are read: the system counts the terminating NUL into the name.
bool isVirtualDeviceName(const std::string& name) {
    // The match is exact: "OrvoAudio" must be followed by one NUL, ten characters in all, and case
    // counts. namesMatch is the loose comparison.
    return std::any_of(std::begin(kVirtualDeviceNames), std::end(kVirtualDeviceNames),
                       [&](const char* virtualName) { return name == std::string(virtualName) + '\0'; });
}

} // namespace

std::shared_ptr<OrvoDeviceManager> OrvoDeviceManager::shared() {
    static const std::shared_ptr<OrvoDeviceManager> manager = create();
    return manager;
}

// start runs only after the constructor is done and the object has its owner, so a manager
// obtained here already knows the current output.
std::shared_ptr<OrvoDeviceManager> OrvoDeviceManager::create() {
    std::shared_ptr<OrvoDeviceManager> manager(new OrvoDeviceManager());
    manager->start();
    return manager;
}

OrvoDeviceManager::OrvoDeviceManager() = default;

OrvoDeviceManager::~OrvoDeviceManager() {
    // The monitor goes first, while the rest of the manager is still whole.
    deviceMonitor_.reset();
    removeDriverStateListeners();
}

void OrvoDeviceManager::start() {
    updateLastActiveDevice(defaultOutputDevice());
}

// Must be called with the new output while activeDeviceId_ still holds the former one. If device
// 50 was active and 60 arrives, 50 becomes the device to return to. If the virtual device was
// active, the former value is kept, so going from 50 to the virtual device and then to 60 still
// leaves 50.
void OrvoDeviceManager::updateLastActiveDevice(ObjectID device) {
    const bool nothingRealActive = activeDeviceId_ == 0 || activeDeviceId_ == orvoDeviceId_;
    // With nothing real active, the new device stands in for the former one. The comparison below
    // then finds no change, and neither 0 nor the virtual device is remembered as a place to
    // return to.
    const ObjectID previous = nothingRealActive ? device : activeDeviceId_;
    const uint32_t source = outputDataSourceOfDevice(device);
    if (previous != device) {
        lastActiveDeviceId_ = previous;
    } else if (activeDeviceId_ != 0) {
        // The same device with another data source (the built-in output switching between headphones and speakers)
        // counts as a device of its own to return to.
        const bool leftHeadphones = isHeadPhoneActive_ && source != kDataSourceHeadphones &&
                                    !(isInternalSpeakerActive_ && source == kDataSourceInternalSpeaker);
        const bool leftSpeakers =
            !isHeadPhoneActive_ && isInternalSpeakerActive_ && source != kDataSourceInternalSpeaker;
        if (leftHeadphones || leftSpeakers) {
            lastActiveDeviceId_ = device;
        }
    }
    // Updated last, as the decisions above compare the new device and source with these old
    // values.
    activeDeviceId_ = device;
    isHeadPhoneActive_ = source == kDataSourceHeadphones;
    isInternalSpeakerActive_ = source == kDataSourceInternalSpeaker;
}

// Gives kAudioObjectUnknown when the virtual device is not to be used, even if it is present. The
// tap setting is asked first. In test builds a debug file may then refuse the device, and only
// after that is the device looked up by its UID.
ObjectID OrvoDeviceManager::virtualDeviceId() {
    auto defaults = OVDefaults::sharedDefaults();
    if (defaults->boolForKey(kShouldUseTapPlaythrough, false)) {
        return kAudioObjectUnknown;
    }
    if (OVConfig::isTestBuild()) {
        const std::string path = fnd::Paths::music() + "/" + kDebugConfigFile;
        // Without the file the device is used as usual. Once the file exists it must say yes: an
        // unreadable file, one that is no dictionary, and a missing, non-boolean or false
        // shouldLoadDevice all refuse the device.
        if (fnd::FileSystem::exists(path)) {
            auto bytes = fnd::FileSystem::read(path);
            if (!bytes) {
                return kAudioObjectUnknown;
            }
            auto config = fnd::PropertyList::decode(*bytes);
            if (!config || !config->isDictionary()) {
                return kAudioObjectUnknown;
            }
            const fnd::Value* load = config->find(kShouldLoadDevice);
            if (load == nullptr || !load->isBool() || !load->boolValue()) {
                return kAudioObjectUnknown;
            }
        }
    }
    return deviceForUID(kVirtualDeviceUID);
}

ObjectID OrvoDeviceManager::orvoDevice() {
    return orvoDeviceLookingUp();
}

ObjectID OrvoDeviceManager::orvoDeviceLookingUp() {
    // Only a found id is kept. While the device is unknown each call looks again, so a device that
    // appears later is picked up; after that the stored id is returned without another look at the
    // settings.
    if (orvoDeviceId_ == kAudioObjectUnknown) {
        orvoDeviceId_ = virtualDeviceId();
    }
    return orvoDeviceId_;
}

// ---- The device list.

const AudioDeviceList& OrvoDeviceManager::devicelist() {
    if (!devicelist_) {
        reloadAudioDevicelist();
    }
    return *devicelist_;
}

// Replaces the list that devicelist() refers to, so a reference obtained earlier must not be used
// after this call. The new list is filled before it takes the old one's place.
void OrvoDeviceManager::reloadAudioDevicelist() {
    auto list = std::make_unique<AudioDeviceList>(false);
    list->loadDevices();
    devicelist_ = std::move(list);
}

std::vector<Device> OrvoDeviceManager::reloadDevicesExcludingVirtual() {
    reloadAudioDevicelist();
    return physicalDevices();
}

std::vector<Device> OrvoDeviceManager::physicalDevices() {
    std::vector<Device> physical;
    for (const Device& device : devicelist().devices()) {
        if (!isVirtualDeviceName(device.name())) {
            physical.push_back(device);
        }
    }
    // Kept because deviceDisplayName takes an index into exactly this result; a new call changes
    // what an index means.
    devices_ = physical;
    return physical;
}

// The index counts in the result of the last physicalDevices call, and at() throws for one outside
// it. The data source goes before the device's name, since a built-in output can keep one name for
// both speakers and headphones.
std::string OrvoDeviceManager::deviceDisplayName(size_t index) const {
    const Device& device = devices_.at(index);
    const uint32_t source = outputDataSourceOfDevice(device.id());
    if (source == kDataSourceInternalSpeaker) {
        return kInternalSpeakersName;
    }
    if (source == kDataSourceHeadphones) {
        return kHeadphonesName;
    }
    return device.name();
}

// Ignores case and NUL characters on both sides, so "Speaker" followed by a NUL matches "speaker".
bool OrvoDeviceManager::namesMatch(const std::string& a, const std::string& b) {
    return lowered(withoutNuls(a)) == lowered(withoutNuls(b));
}

bool OrvoDeviceManager::isDeviceListed(ObjectID device, const std::string& name) {
    const auto& list = devicelist().devices();
    return std::any_of(list.begin(), list.end(),
                       [&](const Device& d) { return d.id() == device && namesMatch(d.name(), name); });
}

// Goes on after a match, so among devices of the same name the last listed one wins, unlike in
// firstMatching.
std::optional<Device> OrvoDeviceManager::lastDeviceWithName(const std::string& name) {
    std::optional<Device> found;
    for (const Device& device : devicelist().devices()) {
        if (namesMatch(device.name(), name)) {
            found = device;
        }
    }
    return found;
}

bool OrvoDeviceManager::isListed(ObjectID device) {
    const auto& list = devicelist().devices();
    return std::any_of(list.begin(), list.end(), [&](const Device& d) { return d.id() == device; });
}

// ---- Lookups.

ObjectID OrvoDeviceManager::firstMatching(const std::function<bool(const Device&)>& test) {
    // The list's order decides between several matches. The tests passed in may read properties of
    // each device, and the walk stops at the first hit.
    for (const Device& device : devicelist().devices()) {
        if (test(device)) {
            return device.id();
        }
    }
    return kAudioObjectUnknown;
}

ObjectID OrvoDeviceManager::firstOutputDevice() {
    return firstMatching([](const Device& d) {
        const uint32_t source = outputDataSourceOfDevice(d.id());
        return source == kDataSourceInternalSpeaker || source == kDataSourceHeadphones;
    });
}

ObjectID OrvoDeviceManager::getBuiltInDeviceId() {
    return firstMatching([](const Device& d) {
        return transportTypeOfDevice(d.id()) == kAudioDeviceTransportTypeBuiltIn &&
               outputDataSourceOfDevice(d.id()) == kDataSourceInternalSpeaker;
    });
}

ObjectID OrvoDeviceManager::getSupportedBuiltInDevice() {
    return firstMatching([this](const Device& d) {
        // The active device is left out, so this finds a second built-in device or nothing.
        return d.id() != activeDeviceId_ && transportTypeOfDevice(d.id()) == kAudioDeviceTransportTypeBuiltIn;
    });
}

// Chooses by the active device. One that is not built in gets the first output with a speaker or
// headphone source. A built-in one gets nothing, unless headphones are in use; then another
// built-in device is looked for.
ObjectID OrvoDeviceManager::getsupportedIntermediateDevice() {
    if (transportTypeOfDevice(activeDeviceId_) != kAudioDeviceTransportTypeBuiltIn) {
        return firstOutputDevice();
    }
    if (outputTypeOfDevice(activeDeviceId_) != DeviceProfile::headphone) {
        return kAudioObjectUnknown;
    }
    return getSupportedBuiltInDevice();
}

ObjectID OrvoDeviceManager::firstNonBuiltInOutputDevice() {
    return firstMatching([](const Device& d) {
        const uint32_t transport = transportTypeOfDevice(d.id());
        // Transport 0 is the unknown type, so a device whose transport cannot be told is passed
        // over as well.
        return transport != kAudioDeviceTransportTypeAirPlay && !isVirtualOutputDevice(d.id()) &&
               transport != kAudioDeviceTransportTypeBuiltIn && transport != kAudioDeviceTransportTypeAggregate &&
               transport != 0;
    });
}

// Unlike firstNonBuiltInOutputDevice this accepts built-in devices, but the device must also be
// able to become the default output.
ObjectID OrvoDeviceManager::firstPlayableOutputDevice() {
    return firstMatching([](const Device& d) {
        const uint32_t transport = transportTypeOfDevice(d.id());
        return transport != kAudioDeviceTransportTypeAirPlay && !isVirtualOutputDevice(d.id()) &&
               transport != kAudioDeviceTransportTypeAggregate && transport != 0 && canDeviceBeDefaultOutput(d.id());
    });
}

ObjectID OrvoDeviceManager::getDeviceIDWithTransportType(uint32_t transport) {
    return firstMatching([transport](const Device& d) { return transportTypeOfDevice(d.id()) == transport; });
}

// The name is a preference and not a condition: when no device has both the transport and the
// name, the first one with the transport is returned. Callers that need the name to match must
// check it themselves.
ObjectID OrvoDeviceManager::getDeviceIDWithTransportType(uint32_t transport, const std::string& name) {
    if (!name.empty()) {
        // Only the listed name loses its NUL characters here; the given name is taken as it is.
        const std::string wanted = lowered(name);
        const ObjectID named = firstMatching([&](const Device& d) {
            return transportTypeOfDevice(d.id()) == transport && lowered(withoutNuls(d.name())) == wanted;
        });
        if (named != kAudioObjectUnknown) {
            return named;
        }
    }
    return getDeviceIDWithTransportType(transport);
}

ObjectID OrvoDeviceManager::firstNamed(const std::string& name, std::initializer_list<uint32_t> transports) {
    // An empty name would match a device whose own name is empty or holds only NUL characters.
    if (name.empty()) {
        return kAudioObjectUnknown;
    }
    // Both the transport and the name must fit, and there is no fallback to the transport alone.
    return firstMatching([&](const Device& d) {
        const uint32_t transport = transportTypeOfDevice(d.id());
        return std::find(transports.begin(), transports.end(), transport) != transports.end() &&
               namesMatch(d.name(), name);
    });
}

ObjectID OrvoDeviceManager::firstHDMIDisplayPortDeviceIDWithDeviceName(const std::string& name) {
    return firstNamed(name, {kAudioDeviceTransportTypeHDMI, kAudioDeviceTransportTypeDisplayPort});
}

ObjectID OrvoDeviceManager::firstBluetoothDeviceIDWithDeviceName(const std::string& name) {
    return firstNamed(name, {kAudioDeviceTransportTypeBluetooth, kAudioDeviceTransportTypeBluetoothLE});
}

ObjectID OrvoDeviceManager::firstUSBPortConnectedWithDeviceName(const std::string& name) {
    return firstNamed(name, {kAudioDeviceTransportTypeUSB});
}

ObjectID OrvoDeviceManager::deviceIDForUID(const std::string& uid) {
    // UIDs are compared exactly, case included, unlike names.
    return firstMatching([&](const Device& d) { return d.uid() == uid; });
}

std::optional<std::string> OrvoDeviceManager::deviceNameWithId(ObjectID device) {
    for (const Device& d : devicelist().devices()) {
        if (d.id() == device) {
            // The name is given as it was read, with any NUL character still in it; compare it
            // through namesMatch.
            return d.name();
        }
    }
    return std::nullopt;
}

std::optional<std::string> OrvoDeviceManager::currentOutputDeviceUID() {
    // Asks for the default output at the time of the call and does not use activeDeviceId_, which
    // changes only with updateLastActiveDevice.
    const ObjectID device = defaultOutputDevice();
    if (device == kAudioObjectUnknown) {
        return std::nullopt;
    }
    std::string uid;
    if (System::shared().getPropertyString(device, PropertyAddress{kAudioDevicePropertyDeviceUID}, uid) !=
        kAudioHardwareNoError) {
        return std::nullopt;
    }
    return uid;
}

// ---- Facts of one device.

bool OrvoDeviceManager::isAirPlayRunning() const {
    // Judges the device last recorded as active, not the system's default output at this moment.
    return isAirplayConnectedTo(activeDeviceId_);
}

bool OrvoDeviceManager::isAirplayConnectedTo(ObjectID device) {
    return transportTypeOfDevice(device) == kAudioDeviceTransportTypeAirPlay;
}

bool OrvoDeviceManager::canBeDefaultOutputDevice(ObjectID device) {
    return canDeviceBeDefaultOutput(device);
}

// Element 0 is the volume of the whole device and element 1 that of its first channel. A device
// that offers only channel volumes fails the first question and passes the second.
bool OrvoDeviceManager::isOutputVolumeControllableWithDeviceID(ObjectID device) {
    auto& system = System::shared();
    bool settable = false;
    if (system.isPropertySettable(device, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0},
                                  settable) == kAudioHardwareNoError &&
        settable) {
        return true;
    }
    // Cleared so that nothing from the first question can count as the answer to the second, whose
    // status is not looked at.
    settable = false;
    system.isPropertySettable(device, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1}, settable);
    return settable;
}

uint32_t OrvoDeviceManager::channelsCountOfActiveDevice(ObjectID device) {
    au::StreamDescription format{};
    if (System::shared().getProperty(device, {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeOutput, 0},
                                     format) != kAudioHardwareNoError) {
        // A count of 0 means that the format could not be read; a stereo output gives 2.
        return 0;
    }
    return format.channelsPerFrame;
}

std::optional<float> OrvoDeviceManager::getVolumeWithDeviceId(ObjectID device) {
    return volumeOfDevice(device);
}

std::optional<bool> OrvoDeviceManager::getMuteStateWithDeviceId(ObjectID device) {
    return isDeviceMuted(device);
}

DeviceProfile OrvoDeviceManager::activeDeviceOutputType() const {
    return outputTypeOfDevice(activeDeviceId_);
}

bool OrvoDeviceManager::facetimeActiveState() const {
    // Without a monitor the answer is false, so it cannot be told apart from a monitor that
    // reports no call.
    return deviceMonitor_ && deviceMonitor_->facetimeRunningState();
}

bool OrvoDeviceManager::isFacetimeRunning() const {
    return deviceMonitor_ && deviceMonitor_->isFaceTimeRunning();
}
