/*
 * Drives a GLib main context from the application's run loop. service() prepares, polls and
 * dispatches the context while something is ready, then passes its descriptors and next timeout to
 * watch(), which registers them with the run loop; their callbacks lead back to service(). The
 * constructor calls it once, so that the descriptors are watched from the start.
 */
#include "platform/ui/DesktopShortcutsMainContext.h"

#include <glib.h>

#include <algorithm>

namespace ui {
namespace {

// Enough for a burst of queued changes; more are left for the next pass of the run loop.
constexpr int kMaximumDispatchesPerService = 64;

} // namespace

DesktopShortcutsMainContext::DesktopShortcutsMainContext() : context_(g_main_context_new()) {
    // Owned by the main thread for good: GLib wakes a context only for a thread that owns it, and runs what the
    // owner itself hands it at once.
    g_main_context_acquire(context_);
    service();
}

DesktopShortcutsMainContext::~DesktopShortcutsMainContext() {
    // The timeout and the descriptor callbacks capture this object, so both are withdrawn before
    // the context is given up.
    if (timeoutPending_) {
        fnd::RunLoop::main().cancelPerform(timeout_);
    }
    sources_.clear();
    g_main_context_release(context_);
    g_main_context_unref(context_);
}

void DesktopShortcutsMainContext::withContext(const std::function<void()>& block) {
    g_main_context_push_thread_default(context_);
    // The block has to return normally, since the pop that balances the push comes after it.
    block();
    g_main_context_pop_thread_default(context_);
}

void DesktopShortcutsMainContext::service() {
    std::vector<GPollFD> fds(4);
    int count = 0;
    int timeoutMs = -1;
    for (int pass = 0; pass < kMaximumDispatchesPerService; ++pass) {
        int priority = 0;
        g_main_context_prepare(context_, &priority);
        for (;;) {
            // Returns how many descriptors there are, even if the array is too small. With 6 for
            // an array of 4, it grows to 6 and the query is repeated.
            count = g_main_context_query(context_, priority, &timeoutMs, fds.data(), static_cast<int>(fds.size()));
            if (count <= static_cast<int>(fds.size())) {
                break;
            }
            fds.resize(static_cast<size_t>(count));
        }
        // Only asks what is ready: the run loop does the waiting.
        g_poll(fds.data(), static_cast<guint>(count), 0);
        if (!g_main_context_check(context_, priority, fds.data(), count)) {
            break;
        }
        g_main_context_dispatch(context_);
        // Matters when the pass limit ends the loop: the zero makes watch() schedule another
        // service at once. Otherwise the next query overwrites it.
        timeoutMs = 0;
    }

    std::vector<std::pair<int, short>> descriptors;
    for (int i = 0; i < count; ++i) {
        descriptors.emplace_back(fds[static_cast<size_t>(i)].fd,
                                 static_cast<short>(fds[static_cast<size_t>(i)].events));
    }
    watch(descriptors, timeoutMs);
}

void DesktopShortcutsMainContext::watch(const std::vector<std::pair<int, short>>& descriptors, int timeoutMs) {
    // Compares descriptor and events together, so a descriptor whose events changed is dropped
    // here and added again below, while unchanged ones keep their registration.
    std::erase_if(sources_, [&](const auto& entry) {
        return std::find(descriptors.begin(), descriptors.end(), entry.first) == descriptors.end();
    });
    for (const auto& descriptor : descriptors) {
        const bool watched =
            std::any_of(sources_.begin(), sources_.end(), [&](const auto& entry) { return entry.first == descriptor; });
        if (!watched) {
            sources_.emplace_back(descriptor, fnd::RunLoop::main().addFileDescriptor(
                                                  descriptor.first, descriptor.second, [this](short) { service(); }));
        }
    }
    if (timeoutPending_) {
        fnd::RunLoop::main().cancelPerform(timeout_);
        timeoutPending_ = false;
    }
    // A negative timeout means that GLib waits for descriptors alone. 250 milliseconds become 0.25
    // seconds.
    if (timeoutMs >= 0) {
        timeoutPending_ = true;
        timeout_ = fnd::RunLoop::main().performAfterDelay(timeoutMs / 1000.0,
                                                          [this] {
                                                              // Cleared first, or the watch() inside service()
                                                              // would cancel a call that is already running.
                                                              timeoutPending_ = false;
                                                              service();
                                                          },
                                                          {fnd::kRunLoopCommonModes});
    }
}

} // namespace ui
