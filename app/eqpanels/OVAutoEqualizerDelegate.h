#pragma once

// Told after the user chose a headphone model in the search list; the choice is already stored.
class OVAutoEqualizerDelegate {
public:
    virtual ~OVAutoEqualizerDelegate() = default;

    virtual void applyAutoEQ() = 0;
};
