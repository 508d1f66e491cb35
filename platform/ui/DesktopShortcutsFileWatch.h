#pragma once

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

// Notices a settings file being written, replaced (written elsewhere and renamed over it, as settings libraries
// save) or removed, by watching its folder. Reports on the main run loop. Main thread only.
class DesktopShortcutsFileWatch {
public:
    DesktopShortcutsFileWatch(const std::string& path, std::function<void()> changed);
    ~DesktopShortcutsFileWatch();
    DesktopShortcutsFileWatch(const DesktopShortcutsFileWatch&) = delete;
    DesktopShortcutsFileWatch& operator=(const DesktopShortcutsFileWatch&) = delete;

    // False when the folder cannot be watched (it does not exist): the file is then read once only.
    bool isWatching() const { return source_ != nullptr; }

private:
    void readEvents();

    std::string name_;
    std::function<void()> changed_;
    int fd_ = -1;
    std::unique_ptr<fnd::RunLoop::Source> source_;
};

} // namespace ui
