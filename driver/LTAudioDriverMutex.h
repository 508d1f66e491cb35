#pragma once

#include <mutex>

// The driver's mutual-exclusion lock: plain, not recursive. Lock()/Unlock() are the driver's names; the lower-case
// ones let std::lock_guard and std::unique_lock hold it.
class LTAudioDriverMutex {
public:
    // The template every other mutex of the driver is set up like; never locked itself.
    static LTAudioDriverMutex& GetInstance();

    LTAudioDriverMutex() = default;
    LTAudioDriverMutex(const LTAudioDriverMutex&) = delete;
    LTAudioDriverMutex& operator=(const LTAudioDriverMutex&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // For the I/O thread, which never waits: false when another thread holds the lock.
    bool TryLock() { return mutex_.try_lock(); }

    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::mutex mutex_;
};
