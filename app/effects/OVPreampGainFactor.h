#pragma once

// The linear factor both players take from the pre-amplifier gain and the automatic equalizer. The director
// applies it; it lives here beside the effect models whose values it reads.
namespace oveffects {

// p(g): the pre-amplifier gain in dB as a linear factor with 0 dB at 0.31625 (headroom for the effects after
// it), kept within 0.1 ... 1.0 so no setting silences the output or lifts it above unity.
float preampGainPart(float gainDb);
// q: 10^(m/20) + 1 for the automatic equalizer's median correction m in dB when it applies, else 1.
float autoEQPart(bool applyAutoEQ, float medianDb);
// q × p(g), multiplied in double precision from the single-precision parts.
double preampGainFactor(float gainDb, bool applyAutoEQ, float medianDb);

} // namespace oveffects
