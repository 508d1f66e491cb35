#pragma once

#include "app/effects/OVAction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class OVEffect;

// Sets the value of one effect (the intensity of 3D surround, ambience, fidelity, night mode, pitch ...), or one
// parameter of band adjustment for the phone (one of its six: three band values, three band switches).
class OVEffectsValueAction : public OVAction {
public:
    OVEffectsValueAction(float value, std::optional<std::string> effectIdentifier)
        : currentValue_(value), effectIdentifier_(std::move(effectIdentifier)) {}

    float currentValue() const { return currentValue_; }
    const std::optional<std::string>& effectIdentifier() const { return effectIdentifier_; }

    // Snapshot, the model's setGainWithValue (engine, setting, save), event 6 with the identifier, and the value
    // with the model's range to a connected phone. An identifier the active list lacks changes nothing.
    void execute() override;
    // Sets one band-adjustment parameter. Only the three band values ("5", "7", "8", kept within ±6) and the three
    // band switches ("11", "12", "13", off or on) exist; any other id, or text that is no decimal number, changes
    // nothing. The value is stored under the parameter's plain digits, where reloading reads it. Posts event 6
    // with the action's own identifier and never reports to the phone.
    void executeForBandAdjustmentWithParameterId(std::string_view parameterId);

    // The accepted parameter's value to the model's engine effect and setting, then saves.
    void setBandAdjustmentParameter(OVEffect& bandAdjustment, uint32_t parameter) const;

    // The parameter of a band-adjustment id: an optional sign and decimal digits within 32 bits unsigned; none
    // otherwise.
    static std::optional<uint32_t> parseParameterId(std::string_view parameterId);

private:
    float currentValue_;
    std::optional<std::string> effectIdentifier_;
};
