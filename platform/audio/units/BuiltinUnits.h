#pragma once

namespace au {

// Puts this layer's plain units (splitter, merger, mixers, converter, varispeed, generic output, delay) into the
// component catalogue. The catalogue calls it on first use; calling it again does nothing.
void registerBuiltinUnits();

} // namespace au
