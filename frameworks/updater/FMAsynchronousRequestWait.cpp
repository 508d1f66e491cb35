#include "frameworks/updater/FMAsynchronousRequestWait.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

void FMAsynchronousRequestWait::waitUntilAsynchronousReply() {
    while (!didRecieveReply()) {
        fnd::RunLoop& loop = fnd::RunLoop::current();
        // A loop with nothing registered answers at once; one pass keeps the queued blocks moving all the same.
        if (!loop.runUntil(fnd::Clock::current()->now() + 1.0)) {
            loop.runOnce();
        }
    }
}
