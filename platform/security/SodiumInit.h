#pragma once

namespace sec {

// libsodium must be initialised once before its first use; every entry of this layer that uses it calls this.
void ensureSodium();

} // namespace sec
