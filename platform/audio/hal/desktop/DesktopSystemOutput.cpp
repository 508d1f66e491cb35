/*
 * Keeps one string in a small file and tells a listener when its content changes, whichever
 * process wrote it. Setting only replaces the file; the news comes back through inotify to the
 * watcher thread, which rereads the file, compares it with the last value seen and posts the new
 * one to the listener's queue. The writing object is thus notified by the same path as the others.
 * The mutex covers the queue, the listener and the last value, which the watcher and callers
 * share.
 */
#include "platform/audio/hal/desktop/DesktopSystemOutput.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace hal {

DesktopSystemOutput::DesktopSystemOutput(std::string runtimeFolder)
    : folder_(std::move(runtimeFolder)), path_(folder_.empty() ? std::string() : folder_ + "/" + kFileName) {
    if (folder_.empty()) {
        return;
    }
    ::mkdir(folder_.c_str(), 0700);
    // The value found at start counts as already reported, so listeners hear changes from it, not
    // the value itself.
    reported_ = uid();
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The file is replaced, never written in place: watching the folder sees each new file arrive.
    if (inotify_ >= 0 && wake_ >= 0 &&
        ::inotify_add_watch(inotify_, folder_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) >= 0) {
        watcher_ = std::thread([this] { watch(); });
    }
}

DesktopSystemOutput::~DesktopSystemOutput() {
    if (watcher_.joinable()) {
        // Any event on the eventfd ends the poll in watch(); the join must come before the
        // descriptors are closed, as the thread still uses them.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof(one));
        watcher_.join();
    }
    if (inotify_ >= 0) {
        ::close(inotify_);
    }
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

std::string DesktopSystemOutput::uid() const {
    if (path_.empty()) {
        return {};
    }
    auto text = fnd::FileSystem::readText(path_, 4096);
    if (!text) {
        return {};
    }
    std::string value = text.value();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\0')) {
        value.pop_back();
    }
    return value;
}

bool DesktopSystemOutput::setUID(const std::string& uid) {
    if (path_.empty()) {
        return false;
    }
    return fnd::FileSystem::writeAtomically(path_, uid, 0600).ok();
}

void DesktopSystemOutput::setListener(std::shared_ptr<fnd::DispatchQueue> queue, Listener listener) {
    std::lock_guard lock(mutex_);
    queue_ = std::move(queue);
    listener_ = std::move(listener);
}

void DesktopSystemOutput::watch() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        bool ours = false;
        // Reads until the non-blocking descriptor is empty, so a burst of events leads to one
        // reread: two quick writes may be heard as the last value alone.
        for (;;) {
            const ssize_t n = ::read(inotify_, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ours = ours || (event->len > 0 && std::strcmp(event->name, kFileName) == 0);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!ours) {
            continue;
        }
        // Writing the same value again is no change; listeners hear each new value once.
        const std::string value = uid();
        std::lock_guard lock(mutex_);
        if (value == reported_) {
            continue;
        }
        reported_ = value;
        if (queue_ && listener_) {
            // The closure holds its own copy of the listener, so a call already queued still
            // reaches the old one after setListener replaces it.
            queue_->async([listener = listener_, value] { listener(value); });
        }
    }
}

} // namespace hal
