#pragma once

#include <memory>
#include <string>
#include <string_view>

// An exclusive lock on "<runtime folder>/<name>.lock", held for as long as the object lives. Of several processes
// that try at the same moment exactly one gets it, and the system drops it when its holder ends, however it ends.
class OVSingleInstanceLock {
public:
    enum class Outcome { Acquired, HeldElsewhere, Failed };

    struct Result {
        Outcome outcome = Outcome::Failed;
        // Set when acquired.
        std::unique_ptr<OVSingleInstanceLock> lock;
        // Set when failed: why, for the user.
        std::string failure;
    };

    ~OVSingleInstanceLock();
    OVSingleInstanceLock(const OVSingleInstanceLock&) = delete;
    OVSingleInstanceLock& operator=(const OVSingleInstanceLock&) = delete;

    // Failed when the runtime folder is not safely the user's own or the lock file cannot be opened.
    static Result acquire(std::string_view name);
    // True while another holder has the lock of that name; false when nobody holds it or it never existed.
    static bool isHeldElsewhere(std::string_view name);
    static std::string lockPath(std::string_view name);

private:
    struct Key {};

public:
    // Only acquire() can make one.
    OVSingleInstanceLock(Key, int fd) : fd_(fd) {}

private:
    int fd_;
};
