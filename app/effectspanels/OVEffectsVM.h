#pragma once

#include "app/effectspanels/OVEffectVMProtocol.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OV3DModel;
class OVAudioFilter;
class OVSurroundEffect;

// The view model through which the effects panel and its tiles, the 3D panel, the status menu, the Touch Bar, the
// hotkey feedback and the remote report read the effects and change their values. It holds no effect state: reads
// go to the active effect list (asked afresh at every call) or the settings store, changes leave as actions with
// this instance as executor. The actions' notices come back as four callbacks, so an owner hears of changes made
// elsewhere (another panel, a hotkey, the phone) but never of its own. Several instances live at once. Main thread
// only.
//
// Positions are those of `OVEffectType::effectTypeCatalogue()`; a position outside it gets the neutral answer
// (nothing, false, -1 or 0), as does a read whose effect the active list lacks.
class OVEffectsVM {
public:
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    // The band-adjustment parameters the remote report asks for, in its order.
    static constexpr std::array<const char*, 6> kBandAdjustmentParameters = {"11", "13", "12", "7", "5", "8"};
    static constexpr const char* kParamValueKey = "AudioEffectParamValue";
    static constexpr const char* kMaximumValueKey = "AudioEffectMaximumValue";
    static constexpr const char* kMinimumValueKey = "AudioEffectMinimumValue";
    static constexpr float kBandAdjustmentBound = 6.0f;

    // Registers for the actions' and the effect selection's notices; they are dropped with the instance.
    explicit OVEffectsVM(OVEffectsPanelsServices services = {});
    ~OVEffectsVM();
    OVEffectsVM(const OVEffectsVM&) = delete;
    OVEffectsVM& operator=(const OVEffectsVM&) = delete;

    // The fine part (hundredths of a step) the pitch tile's fine slider sets; added to every pitch written through
    // setEffectValue, away from zero.
    float pitchPrecision() const { return pitchPrecision_; }
    void setPitchPrecision(float precision) { pitchPrecision_ = precision; }

    // Made on first read for 3D surround, with a callback that does nothing; the same model afterwards.
    const std::shared_ptr<OV3DModel>& surroundModel();
    void setSurroundModel(std::shared_ptr<OV3DModel> model);

    // Owners that capture themselves must not keep themselves alive through these. Empty: does nothing.
    // Effects were switched on or off elsewhere: the identifiers the action named.
    void setEffectStateChangeCallback(std::function<void(const std::vector<std::string>&)> callback);
    // The product as a whole was switched on or off elsewhere.
    void setOrvoStateChangeCallback(std::function<void(bool)> callback);
    // An effect's main value was changed elsewhere: the value as activeEffectParamValueForIdentifier reads it, and
    // the effect.
    void setEffectsValueChangeCallback(std::function<void(float, const std::string&)> callback);
    // The effect selection changed: the spatial-surround mode in force (0 while spatial surround is off).
    void setSurroundStateChangeCallback(std::function<void(int64_t)> callback);

    // The panel list.
    int64_t effectsCount() const;
    std::optional<std::string> effectIdentifierAtIndex(int64_t index) const;
    int64_t getEffectIndexForIdentifier(std::string_view identifier) const;
    int64_t bandAdjustEffectIndex() const;
    int64_t transcendEffectIndex() const;
    int64_t pitchEffectIndex() const;
    int64_t drcEffectIndex() const;
    int64_t getfirstActiveEffectIndex();
    int64_t getActiveEffectsCount();
    bool isActiveIndexWithIndex(int64_t index);
    float getEffectParamValueForIndex(int64_t index) const;
    float EffecMinumumValueForIndex(int64_t index) const;
    float EffecMaximumValueForIndex(int64_t index) const;

    // The view model of an effect: pitch's, this instance's 3D model, or the plain one for every other identifier.
    std::shared_ptr<const OVEffectVMProtocol> effectModel(const std::string& identifier);
    // The effect's gain; the pitch's whole steps; 0 for 3D surround.
    float activeEffectParamValueForIdentifier(std::string_view identifier) const;
    bool isEffectSupported(const std::string& identifier);
    // Sets the main value of the tile at a position through one action (pitch: see the source for the fine part
    // and the bounds).
    void setEffectValue(int64_t index, float value);

    // 3D surround.
    bool effect3DState();
    // The internal speaker of a legacy laptop, where 3D surround never runs.
    bool shouldDisable3D() const;
    // The stored on/off state of 3D surround in the active profile.
    bool effectSurroundState() const;
    // Whether the surround engine plays a multichannel source now.
    bool centerSpeakerSupportState() const;
    static constexpr float surroundEffectMinimumValue() { return -1.0f; }
    static constexpr float surroundEffectMaximumValue() { return 1.0f; }
    float surroundEffectActiveValue() const;
    float surroundEffectActiveValueFor(int64_t surroundMode) const;
    static constexpr float surroundEffectFullBassMinimumValue() { return -0.32f; }
    static constexpr float surroundEffectFullBassMaximumValue() { return 1.18f; }
    float surroundEffectFullBassValue() const;

    // Always the six parameters of kBandAdjustmentParameters, each with the two bounds and, when stored, its value.
    fnd::Value getEffectParameterInfoForBandAdjustment() const;
    // The effects stored as exclusive with this one in the active profile; none without a setting or a list.
    std::optional<std::vector<std::string>> exclusiveEffects(const std::string& identifier) const;

    // The notices' handlers (the notification centre calls them; tests may too).
    void actionEventWithNotification(const fnd::NotificationCenter::Notification& notification);
    void fxSelectionChangeWithNotification(const fnd::NotificationCenter::Notification& notification);

private:
    OVAudioFilter* activeEffect(std::string_view identifier) const;
    OVSurroundEffect* surroundEffect() const;

    OVEffectsPanelsServices services_;
    float pitchPrecision_ = 0.0f;
    std::shared_ptr<OV3DModel> surroundModel_;
    std::function<void(const std::vector<std::string>&)> effectStateChangeCallback_ = [](const auto&) {};
    std::function<void(bool)> orvoStateChangeCallback_ = [](bool) {};
    std::function<void(float, const std::string&)> effectsValueChangeCallback_ = [](float, const std::string&) {};
    std::function<void(int64_t)> surroundStateChangeCallback_ = [](int64_t) {};
    std::shared_ptr<fnd::NotificationCenter::Observation> actionObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> selectionObservation_;
};
