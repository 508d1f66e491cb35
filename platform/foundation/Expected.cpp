/*
 * Forwards a wrong-side read of Expected to preconditionFailed, or does nothing when precondition
 * checks are off.
 */
#include "platform/foundation/Expected.h"

#include "platform/foundation/Precondition.h"

namespace fnd::detail {

void reportExpectedMisuse(const char* condition, const char* what) noexcept {
    if (kPreconditionsChecked) {
        preconditionFailed(condition, what, __FILE__, __LINE__);
    }
}

} // namespace fnd::detail
