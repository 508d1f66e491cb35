#include "driver/LTActiveClientsList.h"

#include "driver/LTAudioDriverConstants.h"
#include "platform/audio/hal/Properties.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr hal::PropertySelector kActiveClientsSelector = au::fourcc("acls");

} // namespace

LTActiveClientsList& LTActiveClientsList::GetInstance() {
    static LTActiveClientsList instance;
    return instance;
}

double LTActiveClientsList::Now() const noexcept {
    if (host_ == nullptr || host_->HostTime == nullptr) {
        return 0;
    }
    return static_cast<double>(host_->HostTime(host_)) / 1e9;
}

void LTActiveClientsList::Initialize(hal::PlugInHostRef host) {
    std::lock_guard lock(mutex_);
    host_ = host;
    currentCount_ = 0;
    lastCount_ = 0;
    windowStart_ = Now();
}

// real-time
void LTActiveClientsList::DidStartIOForClient(uint32_t clientID) noexcept {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    const auto end = current_.begin() + static_cast<std::ptrdiff_t>(currentCount_);
    if (std::find(current_.begin(), end, clientID) == end && currentCount_ < current_.size()) {
        current_[currentCount_++] = clientID;
    }
    const double now = Now();
    if (now - windowStart_ > kWindowSeconds) {
        CloseWindowLocked();
        windowStart_ = now;
    }
}

// real-time
void LTActiveClientsList::DidEndIO() noexcept {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
        CloseWindowLocked();
    }
}

// real-time
void LTActiveClientsList::CloseWindowLocked() noexcept {
    bool changed = currentCount_ != lastCount_;
    const auto currentEnd = current_.begin() + static_cast<std::ptrdiff_t>(currentCount_);
    for (size_t i = 0; !changed && i < lastCount_; ++i) {
        changed = std::find(current_.begin(), currentEnd, last_[i]) == currentEnd;
    }
    if (changed) {
        Report();
    }
    std::copy(current_.begin(), currentEnd, last_.begin());
    lastCount_ = currentCount_;
    currentCount_ = 0;
}

std::vector<uint32_t> LTActiveClientsList::GetActiveClientList() const {
    std::lock_guard lock(mutex_);
    return std::vector<uint32_t>(last_.begin(), last_.begin() + static_cast<std::ptrdiff_t>(lastCount_));
}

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
