#pragma once

#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace sys::test {

// Counts the readings of a /proc folder (a fake one in a fixture tree): each listing opens the folder once. Events
// alike are merged while unread, so the count is taken after each question.
class ProcReadingCounter {
public:
    explicit ProcReadingCounter(const std::string& proc) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, proc.c_str(), IN_OPEN);
    }
    ~ProcReadingCounter() { close(fd_); }
    ProcReadingCounter(const ProcReadingCounter&) = delete;
    ProcReadingCounter& operator=(const ProcReadingCounter&) = delete;

    // The readings since the counter was made.
    int sofar() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                count_ += (event->mask & IN_OPEN) != 0 && event->len == 0 ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

} // namespace sys::test
