#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>

class OVPreampGain;

enum class OVPreampGainVMEvent { gainchangeEvent };

// The model behind every control that shows or changes the pre-amplifier gain (dB). It keeps nothing but its
// callback: each read asks the audio system's pre-amplifier afresh, each change runs an action, and the callback
// hears of every pre-amplifier action (its own included, once, through the action's notification), of output
// changes and of profile switches. Main thread only.
class OVPreampGainVM {
public:
    static constexpr const char* kActionExecutedNotification = "OVActionExecutedNotification";
    static constexpr const char* kActionEventTypeKey = "OVActionEventType";
    static constexpr const char* kDeviceProfileDidChangeNotification = "DeviceProfileDidChangeNotification";
    static constexpr const char* kAudioProfileChangeNotification = "OVAudioProfileChangeNotification";
    static constexpr int64_t kPreampGainActionEvent = 15;

    explicit OVPreampGainVM(OVEffectsPanelsServices services);
    ~OVPreampGainVM();
    OVPreampGainVM(const OVPreampGainVM&) = delete;
    OVPreampGainVM& operator=(const OVPreampGainVM&) = delete;

    // An owner that captures itself must not keep itself alive through this.
    void setValueChangeCallback(std::function<void(OVPreampGainVMEvent)> callback);

    // Without a pre-amplifier in the profile in force there is nothing to show: the readers answer 0 and the
    // effect state NO, so no control claims a gain the engine does not apply.
    float preampGainLevel() const;
    float maximumGainLevel() const;
    float minimumGaonLevel() const;
    bool preampEffectState() const;

    void setPreampGain(float gain);

private:
    OVPreampGain* preampGainConfig() const;
    void actionEvent(const fnd::Value& userInfo);
    void deviceProfileChange();
    void notify();

    OVEffectsPanelsServices services_;
    std::function<void(OVPreampGainVMEvent)> valueChangeCallback_ = [](OVPreampGainVMEvent) {};
};
