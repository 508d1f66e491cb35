#pragma once

namespace dsp {

// Complex values kept as two parallel arrays, real parts and imaginary parts. Not owning.
struct SplitComplex {
    float* realp = nullptr;
    float* imagp = nullptr;
};

} // namespace dsp
