#pragma once

namespace hal {

// Puts the device-bound output units ('auou'/'def ' and 'auou'/'ahal') into the unit catalogue. Linking the system
// object does it at start-up; calling it again does nothing.
void registerDeviceUnits();

} // namespace hal
