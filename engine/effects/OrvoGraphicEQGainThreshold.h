#pragma once

// The limits of the user's band gains, answered by the equalizer's effect model, which hands itself to the graphic
// equalizer effect.
class OrvoGraphicEQGainThreshold {
public:
    virtual ~OrvoGraphicEQGainThreshold() = default;
    virtual float minGainValue() const = 0;
    virtual float maxGainValue() const = 0;
};
