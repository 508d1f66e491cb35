#pragma once

namespace dsp {

// Puts the 3D mixer ('aumx'/'3dmx'/'appl') into the component catalogue. Call once at start-up, before units are
// looked up; later calls do nothing.
void registerSpatialUnits();

} // namespace dsp
