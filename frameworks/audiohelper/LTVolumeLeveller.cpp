/*
 * Links two devices through property listeners on the main queue. A volume or mute change on the
 * first device is read back, written to the second and then posted; a balance change on the second
 * is compared with the last known balance, posted and, when locked, undone. The helpers hide
 * whether a device offers main controls or just channels 1 and 2, and return an empty optional for
 * a failed read. Listeners capture this, so they have to be removed before the object goes.
 */
#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

using namespace hal;

namespace {

constexpr float kCentre = 0.5f;
// Closer than this counts as centred, so the lock never chases the rounding of a device's channel volumes.
constexpr float kCentreTolerance = 0.0005f;

// Everything here addresses the output scope; without an element it means the main one, while 1
// and 2 are the left and right channels.
PropertyAddress output(PropertySelector selector, PropertyElement element = kAudioObjectPropertyElementMain) {
    return {selector, kAudioObjectPropertyScopeOutput, element};
}

// A server that is going down answers reads with errors: the volume and mute are then unknown, never a 0 or an
// un-mute that the leveller would carry over to the device the user listens to.
std::optional<float> volumeOf(ObjectID device) {
    auto& system = System::shared();
    float volume = 0;
    // The main element is tried first; a device that lacks it is read through its two channels.
    if (system.getProperty(device, output(kAudioDevicePropertyVolumeScalar), volume) == kAudioHardwareNoError) {
        return volume;
    }
    float left = 0;
    float right = 0;
    if (system.getProperty(device, output(kAudioDevicePropertyVolumeScalar, 1), left) != kAudioHardwareNoError ||
        system.getProperty(device, output(kAudioDevicePropertyVolumeScalar, 2), right) != kAudioHardwareNoError) {
        return std::nullopt;
    }
    // The louder channel stands for the device: left 0.2 and right 0.6 read as 0.6, so a device
    // panned to one side does not appear quieter than it is.
    return std::max(left, right);
}

std::optional<bool> mutedOf(ObjectID device) {
    uint32_t muted = 0;
    if (System::shared().getProperty(device, output(kAudioDevicePropertyMute), muted) != kAudioHardwareNoError) {
        return std::nullopt;
    }
    return muted != 0;
}

void setVolume(ObjectID device, float volume) {
    auto& system = System::shared();
    // Success on the main element ends it; on an error the same level goes to both channels.
    if (system.setProperty(device, output(kAudioDevicePropertyVolumeScalar), volume) == kAudioHardwareNoError) {
        return;
    }
    system.setProperty(device, output(kAudioDevicePropertyVolumeScalar, 1), volume);
    system.setProperty(device, output(kAudioDevicePropertyVolumeScalar, 2), volume);
}

PropertyAddress channelVolume(PropertyElement channel) {
    return output(kAudioDevicePropertyVolumeScalar, channel);
}

// The stereo pan where the device has one, else what its two channel volumes say; none when neither can be read.
std::optional<float> balanceOf(ObjectID device) {
    auto& system = System::shared();
    float pan = kCentre;
    // The pan already uses the 0 to 1 scale with 0.5 as centre, so it is returned unscaled.
    if (system.getProperty(device, output(kAudioDevicePropertyStereoPan), pan) == kAudioHardwareNoError) {
        return pan;
    }
    float left = 0;
    float right = 0;
    if (system.getProperty(device, channelVolume(1), left) != kAudioHardwareNoError ||
        system.getProperty(device, channelVolume(2), right) != kAudioHardwareNoError) {
        return std::nullopt;
    }
    const float louder = std::max(left, right);
    // A silent device leans nowhere.
    if (louder <= 0) {
        return kCentre;
    }
    // Maps the difference, relative to the louder channel, onto 0 to 1. Left 0.8 and right 0.48
    // give -0.4, halved to -0.2, so 0.3; with the left silent the result is 1. Dividing by the
    // louder one makes the balance independent of the overall level.
    return (right - left) / louder * 0.5f + kCentre;
}

void centreBalance(ObjectID device) {
    auto& system = System::shared();
    // A device that accepts a pan is done here, and its channel volumes stay untouched.
    if (system.setProperty(device, output(kAudioDevicePropertyStereoPan), kCentre) == kAudioHardwareNoError) {
        return;
    }
    float left = 0;
    float right = 0;
    if (system.getProperty(device, channelVolume(1), left) != kAudioHardwareNoError ||
        system.getProperty(device, channelVolume(2), right) != kAudioHardwareNoError) {
        // Without both levels the louder one is not known, so neither channel is written.
        return;
    }
    // Level at the louder channel, so centring never turns the sound down.
    const float louder = std::max(left, right);
    system.setProperty(device, channelVolume(1), louder);
    system.setProperty(device, channelVolume(2), louder);
}

void setMute(ObjectID device, bool muted) {
    System::shared().setProperty(device, output(kAudioDevicePropertyMute), uint32_t{muted ? 1u : 0u});
}

} // namespace

LTVolumeLeveller::LTVolumeLeveller(ObjectID fromDevice, ObjectID toDevice)
    : fromDevice_(fromDevice), toDevice_(toDevice) {}

LTVolumeLeveller::~LTVolumeLeveller() {
    // The blocks hold a raw this, so no listener may survive the object.
    stopMonitoring();
}

void LTVolumeLeveller::startMonitoring() {
    // Makes a second start a restart; otherwise the old blocks would be overwritten while still
    // registered and could no longer be removed.
    stopMonitoring();
    auto& system = System::shared();
    // One block serves both volume and mute, so either change makes fromDeviceChanged read and
    // report both.
    volumeBlock_ = PropertyListenerBlock([this](const auto&) { fromDeviceChanged(); });
    system.addPropertyListener(fromDevice_, output(kAudioDevicePropertyVolumeScalar), fnd::DispatchQueue::main(),
                               volumeBlock_);
    system.addPropertyListener(fromDevice_, output(kAudioDevicePropertyMute), fnd::DispatchQueue::main(), volumeBlock_);
    // The baseline is taken before the listeners go in, so the first call is judged against the
    // balance at the start, and a device that already leans is not reported for it.
    lastBalance_ = balanceOf(toDevice_);
    balanceBlock_ = PropertyListenerBlock([this](const auto&) { toDeviceBalanceChanged(); });
    for (const PropertyAddress& address : balanceAddresses()) {
        system.addPropertyListener(toDevice_, address, fnd::DispatchQueue::main(), balanceBlock_);
    }
    fnd::Value check = fnd::Value::dictionary();
    // An unreadable volume leaves the key out, but the notification is still posted.
    if (const std::optional<float> volume = volumeOf(fromDevice_)) {
        check.set("volume", fnd::Value(double(*volume)));
    }
    fnd::NotificationCenter::defaultCenter().post(kDriverVolumeCheckNotification, nullptr, check);
}

void LTVolumeLeveller::stopMonitoring() {
    auto& system = System::shared();
    // A set block doubles as the sign that its listeners are registered, so stopping twice or
    // without a start does nothing. isMonitoring relies on the same test.
    if (volumeBlock_) {
        system.removePropertyListener(fromDevice_, output(kAudioDevicePropertyVolumeScalar), fnd::DispatchQueue::main(),
                                      volumeBlock_);
        system.removePropertyListener(fromDevice_, output(kAudioDevicePropertyMute), fnd::DispatchQueue::main(),
                                      volumeBlock_);
        volumeBlock_ = {};
    }
    if (balanceBlock_) {
        // Has to walk the same addresses as startMonitoring, or a listener would stay behind.
        for (const PropertyAddress& address : balanceAddresses()) {
            system.removePropertyListener(toDevice_, address, fnd::DispatchQueue::main(), balanceBlock_);
        }
        balanceBlock_ = {};
    }
}

void LTVolumeLeveller::cacheDeviceVolume() {
    // An unreadable device keeps what was cached before: its volume is not known to be 0.
    if (const std::optional<float> volume = volumeOf(toDevice_)) {
        cachedDeviceVolume_ = *volume;
    }
}

void LTVolumeLeveller::setDeviceVolume() {
    // Tests presence, not value: a cached virtual level of 0 still wins over the remembered device
    // volume.
    const std::optional<double> level = cachedVirtualVolumeLevel_ ? cachedVirtualVolumeLevel_ : cachedDeviceVolume_;
    if (level) {
        setVolume(toDevice_, static_cast<float>(*level));
    }
    // Written even when no level is known; the cached state starts as false, which unmutes the
    // device.
    setMute(toDevice_, cachedVirtualVolumeMuteState_);
}

void LTVolumeLeveller::fromDeviceChanged() {
    // With the fix on, a call that arrives while the writes below are under way is dropped,
    // neither carried over nor posted.
    if (continuousVolumeChangeFix_ && applying_) {
        return;
    }
    const std::optional<float> volume = volumeOf(fromDevice_);
    const std::optional<bool> muted = mutedOf(fromDevice_);
    if (!volume && !muted) {
        return;
    }
    // Switching the flow off stops the writes alone; the change is still posted below.
    if (enableVirtualVolumeControlFlow_) {
        applying_ = true;
        if (volume) {
            setVolume(toDevice_, *volume);
        }
        if (muted) {
            setMute(toDevice_, *muted);
        }
        applying_ = false;
    }
    // Only what was read is reported.
    fnd::Value change = fnd::Value::dictionary();
    if (volume) {
        change.set("volume", fnd::Value(double(*volume)));
    }
    if (muted) {
        change.set("mute", fnd::Value(*muted));
    }
    // Posted after the writes, so an observer that reads the played device finds it already
    // updated.
    fnd::NotificationCenter::defaultCenter().post(kFromDeviceVolumeChangeNotification, nullptr, change);
}

void LTVolumeLeveller::resetBalance() {
    centreBalance(toDevice_);
    // The listener that follows sees no change, so the centring is not mistaken for a shift.
    lastBalance_ = balanceOf(toDevice_);
}

std::array<PropertyAddress, 3> LTVolumeLeveller::balanceAddresses() {
    // A device without a stereo pan shows its balance in its two channel volumes.
    return {output(kAudioDevicePropertyStereoPan), channelVolume(1), channelVolume(2)};
}

void LTVolumeLeveller::toDeviceBalanceChanged() {
    const std::optional<float> balance = balanceOf(toDevice_);
    // The comparison is exact, and a first readable balance after an unreadable one counts as a
    // change. Both channels going from 0.8 to 0.4 stay at 0.5 and end here.
    if (!balance || balance == lastBalance_) {
        return;
    }
    // Stored before posting, so further listener calls for the same change stop at the check
    // above.
    lastBalance_ = balance;
    fnd::NotificationCenter::defaultCenter().post(
        kDeviceBalanceShiftNotification, nullptr,
        fnd::Value{{kDeviceIdKey, fnd::Value(static_cast<int64_t>(toDevice_))},
                   {kDeviceBalanceKey, fnd::Value(static_cast<double>(*balance))}});
    // Runs after the post, so observers get the off-centre value. A balance of 0.3 is 0.2 away and
    // is centred; 0.5003 is posted but left as it is.
    if (lockBalanceToCenter_ && std::fabs(*balance - kCentre) > kCentreTolerance) {
        resetBalance();
    }
}
