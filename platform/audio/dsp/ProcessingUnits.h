#pragma once

namespace dsp {

// Puts the built-in processing units into the component catalogue under their 'aufx' descriptions: graphic and
// N-band equalizers, low- and high-pass filters, dynamics processor, multiband compressor, peak limiter, matrix
// reverb and time-pitch, and the 3D mixer ('aumx'). Call once at start-up, before units are looked up; later calls do nothing.
void registerProcessingUnits();

} // namespace dsp
