#pragma once

namespace hal {

// Puts the device-bound output units ('auou'/'def ' and 'auou'/'ahal') into the unit catalogue. Creating a System
// (System::shared() included) calls it; a program that finds the units without one calls it itself. Calling it
// again does nothing.
void registerDeviceUnits();

} // namespace hal
