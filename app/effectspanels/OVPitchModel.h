#pragma once

#include "app/effectspanels/OVEffectVMProtocol.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"

#include <string>

// The pitch tile's view of the pitch effect: one stored number of semitone steps (-12 to 12), shown as a whole
// number of steps and a fine part in hundredths. Everything is read from the active list's pitch effect at each
// call, so the operations are type-level; an instance only carries what the protocol asks.
//
// One rule splits a pitch everywhere, negative ones included: the whole part is truncated toward zero and the fine
// part is the distance to it (-2.25 is -2 and 0.25), which is how the setters here and in `OVEffectsVM` put the two
// back together. Without a pitch effect every read answers 0.
class OVPitchModel : public OVEffectVMProtocol {
public:
    struct Components {
        float fraction = 0.0f; // 0 <= fraction < 1
        float whole = 0.0f;    // truncated toward zero
    };

    OVPitchModel(const void* executor, std::string effectIdentifier, OVEffectsPanelsServices services = {})
        : executor_(executor), effectIdentifier_(std::move(effectIdentifier)), services_(std::move(services)) {}

    const void* executor() const { return executor_; }
    const std::string& effectIdentifier() const { return effectIdentifier_; }

    // The pitch setting's on/off state, and the pitch effect's supported flag.
    bool isEnabled() const override;
    bool isSupported() const override;

    // The stored pitch.
    static float pitchValue(const OVEffectsPanelsServices& services = {});
    // Its whole steps, truncated toward zero.
    static float pitchLevel(const OVEffectsPanelsServices& services = {});
    static Components pitchComponents(const OVEffectsPanelsServices& services = {});
    // Writes a pitch with the stored whole steps and `fraction` as its fine part, keeping the stored sign (a stored
    // 0 counts as negative), through one effect-value action run by `executor`.
    static void setPitchFraction(const void* executor, float fraction, const OVEffectsPanelsServices& services = {});

    // The split of any pitch value by the rule above.
    static Components components(float pitch);

private:
    const void* executor_;
    std::string effectIdentifier_;
    OVEffectsPanelsServices services_;
};
