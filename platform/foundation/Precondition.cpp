/*
 * Keeps one process-wide handler in an atomic pointer and calls it for each broken precondition,
 * or reports and aborts when none is set.
 */
#include "platform/foundation/Precondition.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace fnd {

namespace {

void abortWithReport(const PreconditionFailure& failure) {
    std::fprintf(stderr, "%s:%d: precondition failed: %s (%s)\n", failure.file, failure.line, failure.what,
                 failure.condition);
    // abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

// Read without a lock by whichever thread breaks a check, render threads included.
std::atomic<PreconditionHandler> installed{nullptr};

} // namespace

PreconditionHandler setPreconditionHandler(PreconditionHandler handler) noexcept {
    return installed.exchange(handler, std::memory_order_acq_rel);
}

void preconditionFailed(const char* condition, const char* what, const char* file, int line) noexcept {
    // Loaded once, so the handler tested for null is the one called even if another thread swaps
    // it meanwhile.
    const PreconditionHandler handler = installed.load(std::memory_order_acquire);
    (handler ? handler : abortWithReport)(PreconditionFailure{condition, what, file, line});
}

} // namespace fnd
