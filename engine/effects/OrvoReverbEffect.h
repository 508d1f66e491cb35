#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/foundation/Value.h"

#include <array>
#include <string>

// A room reverb on the matrix reverb: the user picks a room (parameter 0) and the room's preset of all fourteen
// reverb parameters applies at once; parameter 1 holds a wet/dry mix per room (a dictionary from the room number,
// in decimal, to the mix) and sets the mix of the current room alone.
class OrvoReverbEffect : public OrvoEffect {
public:
    // The order in which a preset's values reach the unit.
    static constexpr std::array<uint32_t, 14> kApplyOrder{0, 1, 2, 6, 9, 11, 3, 5, 7, 10, 8, 4, 12, 13};
    // The names of the fourteen values in the developer's test file, by unit parameter.
    static const std::array<const char*, 14> kOverrideKeys;

    OrvoReverbEffect();

    au::OSStatus applySettings() override;
    float valueForParameterId(uint32_t parameterId) const override;
    void lt_didChangeParameter(uint32_t parameterId) override;

    // Reads the table and selects room 1.
    void initializeParameters();
    // 2 "MediumRoom" ... 7 "Plate"; every other number "SmallRoom".
    static std::string parameterInfoKeyForRoomType(int64_t roomType);
    float ov_valueForIndex(uint32_t parameterId) const { return valueForParameterId(parameterId); }

    const fnd::Value& minimumValues() const { return minimumValues_; }
    const fnd::Value& maximumValues() const { return maximumValues_; }
    const fnd::Value& parameterInfo() const { return parameterInfo_; }
    void setParameterInfo(fnd::Value info) { parameterInfo_ = std::move(info); }

private:
    // The fourteen values of the current room, by unit parameter: the table's preset, or with the developer's test
    // files switched on the room's entry of "ReverbParams.plist" in the Music folder.
    std::array<float, 14> roomValues() const;

    fnd::Value minimumValues_;
    fnd::Value maximumValues_;
    fnd::Value parameterInfo_;
};
