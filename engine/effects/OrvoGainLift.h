#pragma once

#include "engine/units/OrvoEffect.h"

// The engine side of the volume boost: the product's own boost unit with three parameters passed straight through
// (the limiter switch as a whole number) and stream formats set on it exactly as given, in the input and the output
// scope.
class OrvoGainLift : public OrvoEffect {
public:
    OrvoGainLift();

    void lt_didChangeParameter(uint32_t parameterId) override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
};
