#pragma once

#include "platform/audio/units/ParameterInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace au {

// The parameters of an ExtensionAudioUnit as its host sees them, in the order the unit lists them: each with an
// address, an identifier, a name, a unit, a range and a value. The unit learns of every value a host sets through
// its value observer and formats values for display through its string callback.
//
// Threads: the tree is built and changed on control threads; render code never reads it.
class ParameterTree {
public:
    struct Parameter {
        uint64_t address = 0;
        std::string identifier;
        std::string name;
        ParameterUnit unit = ParameterUnit::Generic;
        float minValue = 0;
        float maxValue = 1;
        float value = 0;
    };
    using ValueObserver = std::function<void(const Parameter& parameter, float value)>;
    // `value` is null when the parameter's own value is meant.
    using StringFromValue = std::function<std::string(const Parameter& parameter, const float* value)>;

    static std::shared_ptr<ParameterTree> createTreeWithChildren(std::vector<Parameter> children);

    const std::vector<Parameter>& allParameters() const { return parameters_; }
    const Parameter* parameterWithAddress(uint64_t address) const;
    // The value at an address; `fallback` when there is no such parameter.
    float valueOf(uint64_t address, float fallback = 0) const;
    // Sets a value as a host does: clamped into the parameter's range, stored, then told to the observer. False for
    // an unknown address and for a NaN or infinite value, which is refused: the observer hears nothing and the
    // previous value stays.
    bool setValue(uint64_t address, float value);
    // The display text of a value (the parameter's own when null); "" without a callback or parameter.
    std::string stringFromValue(uint64_t address, const float* value = nullptr) const;

    void setImplementorValueObserver(ValueObserver observer) { observer_ = std::move(observer); }
    void setImplementorStringFromValueCallback(StringFromValue callback) { toString_ = std::move(callback); }

private:
    std::vector<Parameter> parameters_;
    ValueObserver observer_;
    StringFromValue toString_;
};

} // namespace au
