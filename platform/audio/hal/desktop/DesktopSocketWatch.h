#pragma once

#include <functional>
#include <string>

struct pa_mainloop_api;
struct pa_io_event;

namespace hal {

// Notices the sound server's socket appearing (a server started again after it went away), so that the back end
// connects at once rather than at the end of its back-off. On a client-library main loop, and only used from its
// thread.
class DesktopSocketWatch {
public:
    DesktopSocketWatch(pa_mainloop_api* api, std::function<void()> appeared);
    ~DesktopSocketWatch();
    DesktopSocketWatch(const DesktopSocketWatch&) = delete;
    DesktopSocketWatch& operator=(const DesktopSocketWatch&) = delete;

    // Watches the socket of a "unix:" server address; `appeared` runs once, when it is made again. False where it
    // cannot be watched (another transport, no folder): the back-off alone then finds the server.
    bool watch(const std::string& address);
    void stop();
    bool isWatching() const { return fd_ >= 0; }

private:
    static void readable(pa_mainloop_api*, pa_io_event*, int fd, int events, void* data);

    pa_mainloop_api* api_;
    std::function<void()> appeared_;
    std::string name_;
    int fd_ = -1;
    pa_io_event* event_ = nullptr;
};

} // namespace hal
