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
constexpr float kBalanceTolerance = 0.01f;

PropertyAddress output(PropertySelector selector, PropertyElement element = kAudioObjectPropertyElementMain) {
    return {selector, kAudioObjectPropertyScopeOutput, element};
}

float volumeOf(ObjectID device) {
    float volume = 0;
    if (System::shared().getProperty(device, output(kAudioDevicePropertyVolumeScalar), volume) ==
        kAudioHardwareNoError) {
        return volume;
    }
    float left = 0;
    float right = 0;
    System::shared().getProperty(device, output(kAudioDevicePropertyVolumeScalar, 1), left);
    System::shared().getProperty(device, output(kAudioDevicePropertyVolumeScalar, 2), right);
    return std::max(left, right);
}

bool mutedOf(ObjectID device) {
    uint32_t muted = 0;
    System::shared().getProperty(device, output(kAudioDevicePropertyMute), muted);
    return muted != 0;
}

void setVolume(ObjectID device, float volume) {
    auto& system = System::shared();
    if (system.setProperty(device, output(kAudioDevicePropertyVolumeScalar), volume) == kAudioHardwareNoError) {
        return;
    }
    system.setProperty(device, output(kAudioDevicePropertyVolumeScalar, 1), volume);
    system.setProperty(device, output(kAudioDevicePropertyVolumeScalar, 2), volume);
}

void setMute(ObjectID device, bool muted) {
    System::shared().setProperty(device, output(kAudioDevicePropertyMute), uint32_t{muted ? 1u : 0u});
}

} // namespace

LTVolumeLeveller::LTVolumeLeveller(ObjectID fromDevice, ObjectID toDevice)
    : fromDevice_(fromDevice), toDevice_(toDevice) {}

LTVolumeLeveller::~LTVolumeLeveller() {
    stopMonitoring();
}

void LTVolumeLeveller::startMonitoring() {
    stopMonitoring();
    auto& system = System::shared();
    volumeBlock_ = PropertyListenerBlock([this](const auto&) { fromDeviceChanged(); });
    system.addPropertyListener(fromDevice_, output(kAudioDevicePropertyVolumeScalar), fnd::DispatchQueue::main(),
                               volumeBlock_);
    system.addPropertyListener(fromDevice_, output(kAudioDevicePropertyMute), fnd::DispatchQueue::main(), volumeBlock_);
    balanceBlock_ = PropertyListenerBlock([this](const auto&) { toDeviceBalanceChanged(); });
    system.addPropertyListener(toDevice_, output(kAudioDevicePropertyStereoPan), fnd::DispatchQueue::main(),
                               balanceBlock_);
    fnd::NotificationCenter::defaultCenter().post(kDriverVolumeCheckNotification, nullptr,
                                                  fnd::Value{{"volume", fnd::Value(double(volumeOf(fromDevice_)))}});
}

void LTVolumeLeveller::stopMonitoring() {
    auto& system = System::shared();
    if (volumeBlock_) {
        system.removePropertyListener(fromDevice_, output(kAudioDevicePropertyVolumeScalar), fnd::DispatchQueue::main(),
                                      volumeBlock_);
        system.removePropertyListener(fromDevice_, output(kAudioDevicePropertyMute), fnd::DispatchQueue::main(),
                                      volumeBlock_);
        volumeBlock_ = {};
    }
    if (balanceBlock_) {
        system.removePropertyListener(toDevice_, output(kAudioDevicePropertyStereoPan), fnd::DispatchQueue::main(),
                                      balanceBlock_);
        balanceBlock_ = {};
    }
}

void LTVolumeLeveller::cacheDeviceVolume() {
    cachedDeviceVolume_ = volumeOf(toDevice_);
}

void LTVolumeLeveller::setDeviceVolume() {
    const double level = cachedVirtualVolumeLevel_ >= 0 ? cachedVirtualVolumeLevel_ : cachedDeviceVolume_;
    if (level >= 0) {
        setVolume(toDevice_, static_cast<float>(level));
    }
    setMute(toDevice_, cachedVirtualVolumeMuteState_);
}

void LTVolumeLeveller::fromDeviceChanged() {
    if (continuousVolumeChangeFix_ && applying_) {
        return;
    }
    const float volume = volumeOf(fromDevice_);
    const bool muted = mutedOf(fromDevice_);
    if (enableVirtualVolumeControlFlow_) {
        applying_ = true;
        setVolume(toDevice_, volume);
        setMute(toDevice_, muted);
        applying_ = false;
    }
    fnd::NotificationCenter::defaultCenter().post(
        kFromDeviceVolumeChangeNotification, nullptr,
        fnd::Value{{"volume", fnd::Value(double(volume))}, {"mute", fnd::Value(muted)}});
}

void LTVolumeLeveller::toDeviceBalanceChanged() {
    float pan = kCentre;
    if (System::shared().getProperty(toDevice_, output(kAudioDevicePropertyStereoPan), pan) != kAudioHardwareNoError) {
        return;
    }
    if (lockBalanceToCenter_ && std::fabs(pan - kCentre) > kBalanceTolerance) {
        fnd::NotificationCenter::defaultCenter().post(kDeviceBalanceShiftNotification, nullptr,
                                                      fnd::Value{{"balance", fnd::Value(double(pan))}});
    }
}
