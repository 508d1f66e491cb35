#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fnd {
class DispatchQueue;
}

namespace hal {

// The device that plays alert and event sounds, one value per user shared by every program: a UID in a file of the
// program's runtime folder, empty when it follows the default output. Each process watches the file (inotify), so a
// choice made in one reaches the listeners of all; the file is replaced atomically, so nobody reads half a UID.
class DesktopSystemOutput {
public:
    static constexpr const char* kFileName = "system-output";
    using Listener = std::function<void(const std::string& uid)>;

    // The folder is created (0700) when missing; without one the value stays empty.
    explicit DesktopSystemOutput(std::string runtimeFolder);
    ~DesktopSystemOutput();
    DesktopSystemOutput(const DesktopSystemOutput&) = delete;
    DesktopSystemOutput& operator=(const DesktopSystemOutput&) = delete;

    // Empty: the default output.
    std::string uid() const;
    bool setUID(const std::string& uid);
    // Called on `queue` with the new value after any process changed it; one listener, replaced by the next call.
    void setListener(std::shared_ptr<fnd::DispatchQueue> queue, Listener listener);

private:
    void watch();

    const std::string folder_;
    const std::string path_;
    int inotify_ = -1;
    int wake_ = -1;
    mutable std::mutex mutex_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    Listener listener_;
    std::string reported_;
    std::thread watcher_;
};

} // namespace hal
