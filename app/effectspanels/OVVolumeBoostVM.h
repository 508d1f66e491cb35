#pragma once

#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>

class OVGainLift;

// What the owner should read again.
enum class OVVolumeBoostVMEvent {
    volumechangeEvent, // the boost was switched on or off
    controlBoostEvent, // the controlled boost may have changed
    volumeChangeEvent, // the boost level or its bounds may have changed
};

// The model through which every control reads and changes the volume boost of the active effect list. It keeps no
// copy of any value: reads ask the gain-lift model afresh, changes run actions so that the store, the engine, the
// other panels and the phone hear of them alike, and the callback hears of each boost action once, through the
// action's notification. Main thread only.
class OVVolumeBoostVM {
public:
    static constexpr const char* kActionExecutedNotification = "OVActionExecutedNotification";
    static constexpr const char* kActionEventTypeKey = "OVActionEventType";
    static constexpr int64_t kVolumeBoostStateActionEvent = 0;
    static constexpr int64_t kVolumeChangeActionEvent = 4;
    static constexpr int64_t kControlBoostStateActionEvent = 5;

    explicit OVVolumeBoostVM(OVEffectsPanelsServices services);
    ~OVVolumeBoostVM();
    OVVolumeBoostVM(const OVVolumeBoostVM&) = delete;
    OVVolumeBoostVM& operator=(const OVVolumeBoostVM&) = delete;

    // An owner that captures itself must not keep itself alive through this.
    void setValueChangeCallback(std::function<void(OVVolumeBoostVMEvent)> callback);

    // Without an audio system: no boost (level 1, off, bounds 1).
    double volumeLevel() const;
    bool volumeBoostState() const;
    float maximumVolumeLevel() const;
    float minimumVolumeLevel() const;

    // Level 1 switches the boost off; any other level switches it on when it is off.
    void setVolumeLevel(double level);
    void setVolumeBoostState(bool on);
    void setControlBoostState(bool on);
    // Stored for the next start, and handed to the active player now.
    void setDistortionMode(bool on);

private:
    OVGainLift* gainLift() const;
    void actionEvent(const fnd::Value& userInfo);
    void deviceProfileChanged(const fnd::Value& userInfo);
    void notify(OVVolumeBoostVMEvent event);

    OVEffectsPanelsServices services_;
    std::function<void(OVVolumeBoostVMEvent)> valueChangeCallback_ = [](OVVolumeBoostVMEvent) {};
};
