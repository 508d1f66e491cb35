#include "platform/security/SodiumInit.h"

#include <sodium.h>

#include <cstdlib>

namespace sec {

void ensureSodium() {
    static const bool ready = [] {
        if (sodium_init() < 0) {
            // Without a working random source nothing of this layer can be trusted.
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

} // namespace sec
