#pragma once

#include "app/effectspanels/OVEffectVMProtocol.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVSurroundEffect;

// What changed elsewhere, as the 3D surround view model tells its owner.
enum class OV3DModelEvents : int64_t {
    OV3DIntensityChangeEvent = 0,   // the intensity (or another value of the effect) was changed by someone else
    OVHeadphoneConnectionState = 1, // the effect reloaded its values for a new kind of output
    OV3DFullbassChangeEvent = 2,    // another 3D view model changed the full bass
};

// The view model of 3D surround that the 3D panel, the effects panel, the status menu and the Touch Bar share through
// their `OVEffectsVM`. It keeps no effect state: every read asks the active list's surround model afresh. Changes
// made elsewhere reach the owner through one callback; changes made through this model do not. Main thread only.
class OV3DModel : public OVEffectVMProtocol {
public:
    // Registers for the action and device-profile notices at once; they are dropped with the model.
    explicit OV3DModel(std::optional<std::string> effectIdentifier, OVEffectsPanelsServices services = {});
    OV3DModel() = delete;
    ~OV3DModel() override;
    OV3DModel(const OV3DModel&) = delete;
    OV3DModel& operator=(const OV3DModel&) = delete;

    const std::optional<std::string>& effectIdentifier() const { return effectIdentifier_; }
    // An owner that captures itself must not keep itself alive through this. Empty: does nothing.
    void setValueChangeCallback(std::function<void(OV3DModelEvents)> callback);

    // The setting is on and, on the internal speaker, this computer is not one of the legacy laptops.
    bool isEnabled() const override;
    bool isSupported() const override;
    // On the internal speaker exactly.
    bool shouldShowHeadphoneConnectionWarning() const;
    // One full-bass action, reported to the phone, with this model as its executor.
    void setFullBassValue(float value);
    // The stored surround mode while spatial surround is possible; none otherwise or without the effect.
    std::optional<int64_t> spatialSurroundMode() const;

    void actionEventWithNotification(const fnd::NotificationCenter::Notification& notification);
    void deviceProfileChangedWithNotification(const fnd::NotificationCenter::Notification& notification);

    // Whether an action's executor is a live 3D view model (executors are compared by address only).
    static bool isLiveModel(const void* executor);

private:
    OVSurroundEffect* surroundEffect() const;
    void notify(OV3DModelEvents event);

    std::function<void(OV3DModelEvents)> valueChangeCallback_ = [](OV3DModelEvents) {};
    std::optional<std::string> effectIdentifier_;
    OVEffectsPanelsServices services_;
    std::shared_ptr<fnd::NotificationCenter::Observation> actionObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> deviceProfileObservation_;
};
