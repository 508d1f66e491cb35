#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct _GMainContext;

namespace ui {

// A GLib main context of our own, serviced by the main run loop: GSettings made while it is the thread's default
// report their changes through it, so they arrive on the main thread without a GLib main loop. Main thread only.
class DesktopShortcutsMainContext {
public:
    DesktopShortcutsMainContext();
    ~DesktopShortcutsMainContext();
    DesktopShortcutsMainContext(const DesktopShortcutsMainContext&) = delete;
    DesktopShortcutsMainContext& operator=(const DesktopShortcutsMainContext&) = delete;

    // Runs `block` with this context as the thread's default, so that what it makes reports here.
    void withContext(const std::function<void()>& block);
    // Dispatches whatever is ready and watches the context's descriptors anew; the run loop calls it.
    void service();

private:
    void watch(const std::vector<std::pair<int, short>>& descriptors, int timeoutMs);

    _GMainContext* context_;
    std::vector<std::pair<std::pair<int, short>, std::unique_ptr<fnd::RunLoop::Source>>> sources_;
    uint64_t timeout_ = 0;
    bool timeoutPending_ = false;
};

} // namespace ui
