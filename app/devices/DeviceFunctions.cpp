/*
 * Turns single device facts into plain values, through the shared System object and mostly on the
 * output scope. Volume, mute and balance first try the main element or the stereo pan and fall
 * back to elements 1 and 2, the left and right channels, when that fails. Readers of these three
 * return none if the fallback fails as well; the simpler reads give a zero. No state is kept here,
 * so every call asks the system anew.
 */
#include "app/devices/DeviceFunctions.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

using namespace hal;

namespace {

constexpr const char* kErrorPrefix = "CAPlayThrough Error: ";
constexpr uint32_t kNameRoom = 1024;

PropertyAddress output(PropertySelector selector, PropertyElement element = kAudioObjectPropertyElementMain) {
    return {selector, kAudioObjectPropertyScopeOutput, element};
}

// Checks that a lead byte is followed by as many continuation bytes as its top bits announce; an
// empty text passes. 0xC3 shifted right by 5 is 6, so one byte of the form 10xxxxxx must follow:
// C3 A9 passes, C3 at the end of the text does not. A continuation byte in lead position matches
// no pattern and fails.
bool isValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (lead >= 0x80) {
            if ((lead >> 5) == 0x6) {
                extra = 1;
            } else if ((lead >> 4) == 0xE) {
                extra = 2;
            } else if ((lead >> 3) == 0x1E) {
                extra = 3;
            } else {
                return false;
            }
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

void logDeviceError(OSStatus status, const char* file, int line) {
    const char* slash = std::strrchr(file, '/');
    std::printf("%s%d ->  %s:%d\n\n", kErrorPrefix, static_cast<int>(status), slash ? slash + 1 : file, line);
    // Flushed at once, so the line is not held back when standard output is a pipe or a file.
    std::fflush(stdout);
}

std::string deviceNameOfDevice(ObjectID device, bool isInput) {
    std::array<char, kNameRoom> buffer{};
    uint32_t size = kNameRoom;
    const PropertyAddress address{kAudioDevicePropertyDeviceName,
                                  isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
                                  kAudioObjectPropertyElementMain};
    const OSStatus status = System::shared().getPropertyData(device, address, size, buffer.data());
    if (status != kAudioHardwareNoError) {
        OV_LOG_DEVICE_ERROR(status);
        size = 0;
    }
    // The length is passed explicitly, so a NUL counted in size stays in the name, and a size
    // above the buffer's is cut to 1024. After a failed read it is 0 and gives an empty name.
    std::string name(buffer.data(), std::min(size, kNameRoom));
    return isValidUtf8(name) ? name : std::string();
}

void setDefaultOutputDevice(ObjectID device) {
    if (device == kAudioObjectUnknown) {
        return;
    }
    const OSStatus status = System::shared().setProperty(
        kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDefaultOutputDevice}, device);
    if (status != kAudioHardwareNoError) {
        OV_LOG_DEVICE_ERROR(status);
    }
}

void setDefaultInputDevice(ObjectID device) {
    const OSStatus status = System::shared().setProperty(
        kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDefaultInputDevice}, device);
    if (status != kAudioHardwareNoError) {
        OV_LOG_DEVICE_ERROR(status);
    }
}

bool readVolumeScalar(ObjectID device, PropertyElement element, float& out) {
    return System::shared().getProperty(device, output(kAudioDevicePropertyVolumeScalar, element), out) ==
           kAudioHardwareNoError;
}

// The louder channel stands for the device. setBalanceOfDevice leaves that level in place on one
// side, so moving the balance does not change a volume read from the channels.
std::optional<float> volumeOfDevice(ObjectID device) {
    float main = 0;
    if (readVolumeScalar(device, kAudioObjectPropertyElementMain, main)) {
        return main;
    }
    float left = 0;
    float right = 0;
    if (readVolumeScalar(device, 1, left) && readVolumeScalar(device, 2, right)) {
        return std::max(left, right);
    }
    return std::nullopt;
}

std::optional<bool> isDeviceMuted(ObjectID device) {
    auto& system = System::shared();
    uint32_t muted = 0;
    if (system.getProperty(device, output(kAudioDevicePropertyMute), muted) == kAudioHardwareNoError) {
        return muted != 0;
    }
    uint32_t left = 0;
    uint32_t right = 0;
    if (system.getProperty(device, output(kAudioDevicePropertyMute, 1), left) == kAudioHardwareNoError &&
        system.getProperty(device, output(kAudioDevicePropertyMute, 2), right) == kAudioHardwareNoError) {
        // One muted channel still leaves sound, so both must be muted.
        return left != 0 && right != 0;
    }
    return std::nullopt;
}

std::optional<float> readBalanceOfDevice(ObjectID device) {
    float pan = 0;
    if (System::shared().getProperty(device, output(kAudioDevicePropertyStereoPan), pan) == kAudioHardwareNoError) {
        return pan;
    }
    float left = 0;
    float right = 0;
    if (!readVolumeScalar(device, 1, left) || !readVolumeScalar(device, 2, right)) {
        return std::nullopt;
    }
    const float louder = std::max(left, right);
    char printed[32];
    // Levels that round to zero at four decimals, such as 0.00004, count as silent; this also
    // keeps a zero out of the division below.
    std::snprintf(printed, sizeof printed, "%.4f", static_cast<double>(louder));
    // A silent device leans nowhere.
    if (std::strcmp(printed, "0.0000") == 0) {
        return 0.5f;
    }
    // Left 0.3 and right 0.6 give 0.3 / 0.6 * 0.5 + 0.5 = 0.75. Equal channels give 0.5, and a
    // silent left channel gives 1.
    return (right - left) / louder * 0.5f + 0.5f;
}

float balanceOfDevice(ObjectID device) {
    // A device that cannot be read says nothing about the balance: the centre is the harmless number, where full
    // left would make the balance monitor pull the user's sound to one side.
    return readBalanceOfDevice(device).value_or(0.5f);
}

void setBalanceOfDevice(ObjectID device, float balance) {
    auto& system = System::shared();
    if (system.setProperty(device, output(kAudioDevicePropertyStereoPan), balance) == kAudioHardwareNoError) {
        return;
    }
    float left = 0;
    float right = 0;
    // Channels that cannot be read would scale from silence and turn the device off.
    if (!readVolumeScalar(device, 1, left) || !readVolumeScalar(device, 2, right)) {
        return;
    }
    const float louder = std::max(left, right);
    float newLeft = louder;
    float newRight = louder;
    // The side leaned to gets the louder level and the other is scaled down: with 0.8 as the
    // louder, 0.75 gives left (1 - 0.5) * 0.8 = 0.4, and 0.25 gives right 0.5 * 0.8 = 0.4. balance
    // has to lie in 0 to 1, as nothing here limits it.
    if (balance > 0.5f) {
        newLeft = (1 - (balance - 0.5f) * 2) * louder;
    } else {
        newRight = balance * 2 * louder;
    }
    system.setProperty(device, output(kAudioDevicePropertyVolumeScalar, 1), newLeft);
    system.setProperty(device, output(kAudioDevicePropertyVolumeScalar, 2), newRight);
}

// The pan decides when the system can answer for it, even if the answer is no. The channels are
// asked when that query fails, and both must be settable, since a change of balance writes both.
bool isBalanceSettable(ObjectID device) {
    auto& system = System::shared();
    bool settable = false;
    if (system.isPropertySettable(device, output(kAudioDevicePropertyStereoPan), settable) == kAudioHardwareNoError) {
        return settable;
    }
    bool left = false;
    bool right = false;
    return system.isPropertySettable(device, output(kAudioDevicePropertyVolumeScalar, 1), left) ==
               kAudioHardwareNoError &&
           system.isPropertySettable(device, output(kAudioDevicePropertyVolumeScalar, 2), right) ==
               kAudioHardwareNoError &&
           left && right;
}

// The status is dropped here and in the reads below: a failure shows as the zero the variable
// started with.
uint32_t outputDataSourceOfDevice(ObjectID device) {
    uint32_t source = 0;
    System::shared().getProperty(device, output(kAudioDevicePropertyDataSource), source);
    return source;
}

uint32_t transportTypeOfDevice(ObjectID device) {
    uint32_t transport = 0;
    System::shared().getProperty(device, output(kAudioDevicePropertyTransportType), transport);
    return transport;
}

bool canDeviceBeDefaultOutput(ObjectID device) {
    uint32_t can = 0;
    System::shared().getProperty(device, output(kAudioDevicePropertyDeviceCanBeDefaultDevice), can);
    return can == 1;
}

ObjectID defaultOutputDevice() {
    ObjectID device = kAudioObjectUnknown;
    System::shared().getProperty(kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDefaultOutputDevice},
                                 device);
    return device;
}

ObjectID defaultInputDevice() {
    ObjectID device = kAudioObjectUnknown;
    System::shared().getProperty(kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDefaultInputDevice},
                                 device);
    return device;
}

ObjectID deviceForUID(const std::string& uid) {
    ObjectID device = kAudioObjectUnknown;
    // The UID goes with the read as its extra argument; an id still unknown afterwards means no
    // match.
    System::shared().getProperty(kAudioObjectSystemObject, PropertyAddress{kAudioHardwarePropertyDeviceForUID}, device,
                                 fnd::Value(uid));
    return device;
}
