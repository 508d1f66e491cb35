#pragma once

#include "app/effects/OVEffectModel.h"
#include "app/effectspanels/OVEffectVMProtocol.h"

#include <string>

class OrvoAudioSystem;

// The view model of every effect without one of its own (all but pitch and 3D surround): the effect model's handle
// answering through the common protocol. False for both when the active list lacks the effect.
class OVEffectModelVM : public OVEffectVMProtocol {
public:
    OVEffectModelVM(const void* executor, std::string effectIdentifier, OrvoAudioSystem* audioSystem)
        : model_(executor, std::move(effectIdentifier), audioSystem) {}

    const OVEffectModel& model() const { return model_; }
    const void* executor() const { return model_.executor(); }
    const std::string& effectIdentifier() const { return model_.effectIdentifier(); }

    bool isEnabled() const override { return model_.isEnabled(); }
    bool isSupported() const override { return model_.supported(); }

private:
    OVEffectModel model_;
};
