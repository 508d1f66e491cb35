/*
 * Gathers the IDs of clients that start I/O during a time window and publishes the set when it
 * differs from the previous window's. The I/O calls fill and close windows in plain fields, while
 * readers copy the published list from atomics guarded by a sequence number, so neither side takes
 * a lock. Initialize sets the host, which supplies both the clock and the change notification.
 */
#include "driver/LTActiveClientsList.h"

#include "driver/LTAudioDriverConstants.h"
#include "platform/audio/hal/Properties.h"

#include <algorithm>
#include <thread>

namespace {

constexpr hal::PropertySelector kActiveClientsSelector = au::fourcc("acls");

} // namespace

LTActiveClientsList& LTActiveClientsList::GetInstance() {
    static LTActiveClientsList instance;
    return instance;
}

// Host time is taken as nanoseconds; without a host clock the result stays 0, so no time passes
// between calls.
double LTActiveClientsList::Now() const noexcept {
    if (host_ == nullptr || host_->HostTime == nullptr) {
        return 0;
    }
    return static_cast<double>(host_->HostTime(host_)) / 1e9;
}

// Empties the shown list under the same odd and even marks as a publication. The sequence is
// loaded and then stored, not incremented atomically, so this must not overlap the I/O calls.
void LTActiveClientsList::Initialize(hal::PlugInHostRef host) {
    host_ = host;
    currentCount_ = 0;
    lastCount_ = 0;
    windowStart_ = Now();
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    shownCount_.store(0, std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
}

// real-time
void LTActiveClientsList::DidStartIOForClient(uint32_t clientID) noexcept {
    const auto end = current_.begin() + static_cast<std::ptrdiff_t>(currentCount_);
    // An ID is kept once per window, and new ones are dropped once the array is full.
    if (std::find(current_.begin(), end, clientID) == end && currentCount_ < current_.size()) {
        current_[currentCount_++] = clientID;
    }
    const double now = Now();
    if (now - windowStart_ > kWindowSeconds) {
        // The calling client was added first, so it belongs to the window being closed and the
        // next one starts empty.
        CloseWindow();
        windowStart_ = now;
    }
}

// real-time
void LTActiveClientsList::DidEndIO() noexcept {
    CloseWindow();
}

// real-time
void LTActiveClientsList::CloseWindow() noexcept {
    // IDs are unique within a window, so equal counts with every old ID found mean the same set:
    // {7, 9} then {9, 7} is no change.
    bool changed = currentCount_ != lastCount_;
    const auto currentEnd = current_.begin() + static_cast<std::ptrdiff_t>(currentCount_);
    for (size_t i = 0; !changed && i < lastCount_; ++i) {
        changed = std::find(current_.begin(), currentEnd, last_[i]) == currentEnd;
    }
    std::copy(current_.begin(), currentEnd, last_.begin());
    lastCount_ = currentCount_;
    currentCount_ = 0;
    if (!changed) {
        return;
    }
    // The words are stored with release after the odd mark, so a reader that sees any of them sees the mark too.
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    // Going from 4 to 5 makes readers wait, and ending at 6 makes one that began at 4 retry.
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    for (size_t i = 0; i < lastCount_; ++i) {
        shown_[i].store(last_[i], std::memory_order_release);
    }
    shownCount_.store(static_cast<uint32_t>(lastCount_), std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
    // Reported after the even mark, so a listener reading at once does not spin.
    Report();
}

std::vector<uint32_t> LTActiveClientsList::GetActiveClientList() const {
    std::vector<uint32_t> ids;
    ids.reserve(kCapacity);
    for (;;) {
        const uint32_t sequence = sequence_.load(std::memory_order_acquire);
        if ((sequence & 1u) == 0) {
            ids.clear();
            const uint32_t count = std::min<uint32_t>(shownCount_.load(std::memory_order_acquire), kCapacity);
            for (uint32_t i = 0; i < count; ++i) {
                ids.push_back(shown_[i].load(std::memory_order_acquire));
            }
            // The acquire loads above keep this second look after them.
            if (sequence_.load(std::memory_order_relaxed) == sequence) {
                return ids;
            }
        }
        // The I/O thread is publishing: it finishes within a few stores.
        std::this_thread::yield();
    }
}

// Notifies the host again without altering the published list.
void LTActiveClientsList::DidUpdateActiveClientList() const {
    Report();
}

// real-time
void LTActiveClientsList::Report() const noexcept {
    if (host_ != nullptr && host_->PropertiesChanged != nullptr) {
        const hal::PropertyAddress address{kActiveClientsSelector, hal::kAudioObjectPropertyScopeGlobal,
                                           hal::kAudioObjectPropertyElementMain};
        host_->PropertiesChanged(host_, kObjectID_Device, 1, &address);
    }
}
