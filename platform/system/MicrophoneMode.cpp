/*
 * Keeps the current microphone mode and a table of observers behind one mutex, and tells the
 * observers when the mode changes. State sits in a shared_ptr and a registration holds it weakly,
 * so a registration may outlive the object it came from. Observers are called after the mutex is
 * released.
 */
#include "platform/system/MicrophoneMode.h"

#include <map>

namespace sys {

struct MicrophoneMode::State {
    std::mutex mutex;
    int64_t mode = kStandard;
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<Observer>> observers;
};

namespace {

class Registration : public MicrophoneMode::Observation {
public:
    Registration(std::weak_ptr<MicrophoneMode::State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
    ~Registration() override {
        if (auto state = state_.lock()) {
            std::lock_guard lock(state->mutex);
            state->observers.erase(id_);
        }
    }

private:
    std::weak_ptr<MicrophoneMode::State> state_;
    uint64_t id_;
};

} // namespace

MicrophoneMode::MicrophoneMode() : state_(std::make_shared<State>()) {}

MicrophoneMode& MicrophoneMode::shared() {
    static MicrophoneMode mode;
    return mode;
}

int64_t MicrophoneMode::activeMode() const {
    std::lock_guard lock(state_->mutex);
    return state_->mode;
}

std::unique_ptr<MicrophoneMode::Observation> MicrophoneMode::observe(Observer observer, bool initial) {
    auto shared = std::make_shared<Observer>(std::move(observer));
    uint64_t id = 0;
    int64_t mode = kStandard;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextId++;
        state_->observers.emplace(id, shared);
        mode = state_->mode;
    }
    // Called outside the lock: std::mutex is not recursive, so an observer that asked for
    // activeMode() under it would deadlock.
    if (initial) {
        (*shared)(mode);
    }
    return std::make_unique<Registration>(state_, id);
}

void MicrophoneMode::setActiveMode(int64_t mode) {
    // The copied pointers keep the callbacks alive while they run; an observer whose registration
    // ends meanwhile can still hear this one change.
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->mode == mode) {
            return;
        }
        state_->mode = mode;
        for (const auto& [id, observer] : state_->observers) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        (*observer)(mode);
    }
}

} // namespace sys
