/*
 * Calls back when a file is written, replaced, moved or deleted. It watches the file's folder
 * through inotify and filters events by name, so it keeps working when a program replaces the file
 * by renaming another over it, and when the file does not exist yet. The main run loop calls
 * readEvents() when events wait. If the watch cannot be set up, no callback ever comes.
 */
#include "platform/ui/DesktopShortcutsFileWatch.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ui {

DesktopShortcutsFileWatch::DesktopShortcutsFileWatch(const std::string& path, std::function<void()> changed)
    : name_(fnd::Paths::lastComponent(path)), changed_(std::move(changed)) {
    std::string folder = fnd::Paths::deletingLastComponent(path);
    if (folder.empty()) {
        folder = ".";
    }
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        fnd::Log::error("DesktopShortcuts", std::string("no file watch: ") + std::strerror(errno));
        return;
    }
    if (::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0) {
        fnd::Log::debug("DesktopShortcuts", "cannot watch " + folder + ": " + std::strerror(errno));
        return;
    }
    source_ = fnd::RunLoop::main().addFileDescriptor(fd_, POLLIN, [this](short) { readEvents(); });
}

DesktopShortcutsFileWatch::~DesktopShortcutsFileWatch() {
    // Taken off the run loop before the descriptor is closed, so that the loop does not poll a
    // closed or reused number.
    source_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void DesktopShortcutsFileWatch::readEvents() {
    alignas(inotify_event) char buffer[4096];
    bool ours = false;
    // The descriptor does not block, so this reads until the queue is empty.
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof(buffer));
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An overflow may have hidden ours.
            if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name_ == event->name)) {
                ours = true;
            }
            // Events vary in length: the name follows the fixed part, and len counts its padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (ours) {
        // Called once after the queue is drained, however many events named the file.
        changed_();
    }
}

} // namespace ui
