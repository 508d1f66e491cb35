/*
 * Uses inotify on the socket's folder, since the socket itself may not exist yet. watch registers
 * the descriptor with the main loop, which calls readable when events arrive; that drains them,
 * compares their names with name_ and reports a hit through appeared_. Each hit ends the watch, so
 * watch must be called again for another.
 */
#include "platform/audio/hal/desktop/DesktopSocketWatch.h"

#include <pulse/mainloop-api.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace hal {

DesktopSocketWatch::DesktopSocketWatch(pa_mainloop_api* api, std::function<void()> appeared)
    : api_(api), appeared_(std::move(appeared)) {}

DesktopSocketWatch::~DesktopSocketWatch() {
    stop();
}

bool DesktopSocketWatch::watch(const std::string& address) {
    // Drops any earlier watch first, so a false return also leaves nothing being watched.
    stop();
    constexpr const char* kScheme = "unix:";
    if (address.rfind(kScheme, 0) != 0) {
        return false;
    }
    const std::string path = address.substr(std::strlen(kScheme));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return false;
    }
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    name_ = path.substr(slash + 1);
    // readable reads until nothing is left, so a blocking descriptor would stall the main loop's
    // thread on its last read.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    // A server binds a new socket (created, or moved into place) and may set its mode after.
    if (inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) < 0) {
        stop();
        return false;
    }
    event_ = api_->io_new(
        api_, fd_, PA_IO_EVENT_INPUT,
        [](pa_mainloop_api* api, pa_io_event* e, int fd, pa_io_event_flags_t events, void* data) {
            readable(api, e, fd, static_cast<int>(events), data);
        },
        this);
    return true;
}

void DesktopSocketWatch::stop() {
    if (event_) {
        // The loop's event goes before the descriptor is closed, so the loop does not poll a
        // closed number.
        api_->io_free(event_);
        event_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void DesktopSocketWatch::readable(pa_mainloop_api*, pa_io_event*, int fd, int, void* data) {
    auto* self = static_cast<DesktopSocketWatch*>(data);
    alignas(inotify_event) char buffer[4096];
    bool appeared = false;
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && self->name_ == event->name) {
                appeared = true;
            }
            // Records vary in length: `len` counts the name with its null padding, so a 16-byte
            // header with a 16-byte name field advances by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (appeared) {
        // Stopping comes first because the callback may call watch again, and a later stop would
        // cancel that new watch.
        self->stop();
        self->appeared_();
    }
}

} // namespace hal
