#include "driver/LTRunningClients.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

// A reader holds an array for the length of one lookup; a change waits this many turns for it before leaving the
// old array to the next change.
constexpr int kReclaimAttempts = 64;

} // namespace

LTRunningClients::LTRunningClients() : owned_(std::make_unique<Snapshot>()) {
    current_.store(owned_.get(), std::memory_order_seq_cst);
}

// Nobody reads any more: the device goes away with the process.
LTRunningClients::~LTRunningClients() = default;

std::vector<LTRunningClients::Entry>::iterator LTRunningClients::Find(Snapshot& snapshot, uint32_t clientID) {
    return std::find_if(snapshot.entries.begin(), snapshot.entries.end(),
                        [&](const Entry& entry) { return entry.clientID == clientID; });
}

void LTRunningClients::Start(uint32_t clientID) {
    std::lock_guard lock(writers_);
    auto next = std::make_unique<Snapshot>(*owned_);
    auto it = Find(*next, clientID);
    if (it == next->entries.end()) {
        next->entries.push_back({clientID, 1});
    } else {
        ++it->starts;
    }
    PublishLocked(std::move(next));
}

bool LTRunningClients::Stop(uint32_t clientID) {
    std::lock_guard lock(writers_);
    auto next = std::make_unique<Snapshot>(*owned_);
    auto it = Find(*next, clientID);
    if (it == next->entries.end()) {
        return false;
    }
    if (--it->starts == 0) {
        next->entries.erase(it);
    }
    PublishLocked(std::move(next));
    return true;
}

void LTRunningClients::PublishLocked(std::unique_ptr<Snapshot> next) {
    current_.store(next.get(), std::memory_order_seq_cst);
    retired_.push_back(std::move(owned_));
    owned_ = std::move(next);
    ReclaimLocked();
}

// A reader announces itself before it loads the pointer and leaves after its last use. Once the count is seen at
// zero after the swap, a reader that still had to come can only load the new array, and every one before it is done.
void LTRunningClients::ReclaimLocked() {
    for (int attempt = 0; attempt < kReclaimAttempts; ++attempt) {
        if (readers_.load(std::memory_order_seq_cst) == 0) {
            retired_.clear();
            return;
        }
        std::this_thread::yield();
    }
}
