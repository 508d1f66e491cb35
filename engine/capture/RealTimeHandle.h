#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// A plain pointer that an audio thread uses while the main thread may replace or withdraw it. The audio side never
// owns what it points to, so no owner's destructor can ever run there (a weak reference locked on the audio thread
// would make that thread the last owner whenever the main thread lets go at the same moment). The main side, which
// owns the object, sets the pointer before the audio side starts and withdraws it before releasing the object:
// withdrawing waits (on the main thread only) until an audio call that read the old pointer has finished with it.
// The audio side never waits. Withdrawing from inside a call made through the handle would wait for ever.
template <typename T> class RealTimeHandle {
public:
    // What the audio side holds during one call; the pointer stays valid until the scope ends. // real-time
    class Scope {
    public:
        explicit Scope(const RealTimeHandle& handle) noexcept : handle_(handle) {
            handle_.users_.fetch_add(1);
            pointer_ = handle_.pointer_.load();
        }
        ~Scope() { handle_.users_.fetch_sub(1, std::memory_order_release); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        T* get() const noexcept { return pointer_; }
        T* operator->() const noexcept { return pointer_; }
        explicit operator bool() const noexcept { return pointer_ != nullptr; }

    private:
        const RealTimeHandle& handle_;
        T* pointer_ = nullptr;
    };

    RealTimeHandle() = default;
    RealTimeHandle(const RealTimeHandle&) = delete;
    RealTimeHandle& operator=(const RealTimeHandle&) = delete;

    // Main side: makes `next` what later audio calls see and answers the previous pointer once no audio call uses it
    // any more, so the caller may release it.
    T* replace(T* next) noexcept {
        T* previous = pointer_.exchange(next);
        // Sequentially consistent with the audio side's count-then-load: either that call sees the new pointer, or
        // this loop sees its count.
        while (users_.load() != 0) {
            std::this_thread::yield();
        }
        return previous;
    }
    T* withdraw() noexcept { return replace(nullptr); }

    // Main side: the pointer as set; not for the audio side, which uses a Scope.
    T* current() const noexcept { return pointer_.load(std::memory_order_relaxed); }

private:
    std::atomic<T*> pointer_{nullptr};
    mutable std::atomic<uint32_t> users_{0};
};
